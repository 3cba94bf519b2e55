#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ChatError.h"
#include "store/ChatAssistant.h"
#include "store/ChatConversation.h"
#include "store/ChatMessage.h"

namespace morlane {

// What an assistants-API turn needs of the chat view model: its published
// state, the store and the settings. Called on the main thread only.
class AssistantTurnHost {
public:
    virtual ~AssistantTurnHost() = default;

    // Adds a message at the end of the conversation (a published change).
    virtual void appendMessage(ChatConversation& conversation,
                               std::shared_ptr<ChatMessage> message) = 0;
    // Tells the views that a message of the conversation changed in place.
    virtual void messageChanged(ChatConversation& conversation,
                                const std::shared_ptr<ChatMessage>& message) = 0;
    // Appends an empty placeholder reply and returns it.
    virtual std::shared_ptr<ChatMessage> makePlaceholderReply(
        const std::shared_ptr<ChatConversation>& conversation) = 0;

    virtual void saveConversation(const std::shared_ptr<ChatConversation>& conversation) = 0;
    virtual void saveMessage(const std::shared_ptr<ChatMessage>& message) = 0;

    virtual void setLoadingMessage(const std::string& conversationId,
                                   std::shared_ptr<ChatMessage> reply) = 0;
    virtual void clearLoadingMessage(const std::string& conversationId) = 0;
    virtual void recordError(const std::string& conversationId, const ChatError& error) = 0;

    // The model every request uses; absent only before the view model has
    // started.
    virtual std::optional<std::string> selectedModel() const = 0;
    // The instructions a run of the assistant gets for the model.
    virtual std::string systemPrompt(const ChatAssistant& assistant,
                                     const std::string& model) const = 0;
    // The font-size setting replies are shown in.
    virtual std::int64_t fontSize() const = 0;
    // The number of tokens of a text; absent while the encoding is loading.
    virtual std::optional<std::int64_t> countTokens(std::string_view text) const = 0;
};

}  // namespace morlane
