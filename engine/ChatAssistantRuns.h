#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/AssistantService.h"
#include "engine/AssistantTurn.h"
#include "engine/AssistantTurnHost.h"
#include "platform/Cancellable.h"

namespace morlane {

class ChatReplies;

// The assistants-API conversations of the replies: the turn that
// runs in each of them, with its own run poll. A turn is stopped with its
// conversation, and also when the conversation leaves the open tabs, so no
// run is watched for a conversation nobody can see.
class ChatAssistantRuns final : public AssistantTurnHost {
public:
    explicit ChatAssistantRuns(ChatReplies& model);
    ~ChatAssistantRuns() override;
    ChatAssistantRuns(const ChatAssistantRuns&) = delete;
    ChatAssistantRuns& operator=(const ChatAssistantRuns&) = delete;

    // Starts a turn for the message in the conversation, after stopping the
    // conversation's earlier turn.
    void start(const std::shared_ptr<ChatMessage>& message,
               const std::shared_ptr<ChatConversation>& conversation, bool regenerating);
    // Stops the conversation's turn; a run still going on the service is
    // cancelled there.
    void cancel(const std::string& conversationId);
    // Stops every turn (the program is quitting).
    void cancelAll();

    // AssistantTurnHost
    void appendMessage(ChatConversation& conversation,
                       std::shared_ptr<ChatMessage> message) override;
    void messageChanged(ChatConversation& conversation,
                        const std::shared_ptr<ChatMessage>& message) override;
    std::shared_ptr<ChatMessage> makePlaceholderReply(
        const std::shared_ptr<ChatConversation>& conversation) override;
    void saveConversation(const std::shared_ptr<ChatConversation>& conversation) override;
    void saveMessage(const std::shared_ptr<ChatMessage>& message) override;
    void setLoadingMessage(const std::string& conversationId,
                           std::shared_ptr<ChatMessage> reply) override;
    void clearLoadingMessage(const std::string& conversationId) override;
    void recordError(const std::string& conversationId, const ChatError& error) override;
    std::optional<std::string> selectedModel() const override;
    std::string systemPrompt(const ChatAssistant& assistant,
                             const std::string& model) const override;
    std::int64_t fontSize() const override;
    std::optional<std::int64_t> countTokens(std::string_view text) const override;

private:
    void dropUnlisted(const std::vector<std::shared_ptr<ChatConversation>>& listed);

    ChatReplies& model_;
    std::shared_ptr<AssistantService> service_;
    std::map<std::string, std::shared_ptr<AssistantTurn>> turns_;
    Cancellable conversationsWatch_;
    // Checks posted for later hold this weakly.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace morlane
