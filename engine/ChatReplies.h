#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai-records/ChatStreamResult.h"
#include "engine/ChatError.h"
#include "engine/ReplyTask.h"
#include "platform/MainThreadRelay.h"
#include "platform/Published.h"
#include "store/ChatConversation.h"
#include "store/ChatMessage.h"

namespace morlane {

class ChatAssistantRuns;
class ChatBackEnd;
class ChatStore;
class Defaults;
class Scheduler;
class Toaster;
class TokenCounter;
class UnsavedRecords;

// A change inside a conversation that the views redraw: its message list
// (`messageId` empty) or the text of one message.
struct MessageChange {
    std::string conversationId;
    std::string messageId;
    bool operator==(const MessageChange&) const = default;
};

// The conversations the open tabs show and every reply in them: sending a
// message, streaming the reply in, stopping it, deleting a message, asking
// again, and storing what changed (what the database refused is kept and
// stored with the next save that gets through). Main thread only; replies
// stream in on the transport's thread and hop over through its relay.
class ChatReplies : public std::enable_shared_from_this<ChatReplies> {
public:
    // The collaborators; every one must outlive the replies.
    struct Services {
        Scheduler& scheduler;
        Defaults& defaults;
        Toaster& toaster;
        ChatStore& store;
        const TokenCounter& tokens;
        // The client and the selected model every request uses.
        std::shared_ptr<ChatBackEnd> backEnd;
    };

    using ConversationPtr = std::shared_ptr<ChatConversation>;
    using MessagePtr = std::shared_ptr<ChatMessage>;

    explicit ChatReplies(Services services);
    ~ChatReplies();
    ChatReplies(const ChatReplies&) = delete;
    ChatReplies& operator=(const ChatReplies&) = delete;

    const Published<std::vector<ConversationPtr>>& conversations() const { return conversations_; }
    const Published<std::map<std::string, ChatError>>& conversationErrors() const {
        return conversationErrors_;
    }
    const std::map<std::string, std::shared_ptr<ReplyTask>>& chatTasks() const {
        return chatTasks_;
    }
    const Published<std::map<std::string, MessagePtr>>& loadingMessages() const {
        return loadingMessages_;
    }
    // Messages appended, removed or changed in any conversation.
    const Published<MessageChange>& messageChanges() const { return messageChanges_; }

    // ---- conversations ----------------------------------------------------

    // The conversation listed under an id, or none.
    ConversationPtr conversation(const std::string& conversationId) const;
    void upsertConversation(const ConversationPtr& conversation);
    // Creates an empty thread for a new assistants-API conversation, then
    // gives the conversation the thread's id and lists it.
    void createThreadConversation(const ConversationPtr& conversation);
    void deleteConversationIfEmpty(const ConversationPtr& conversation);
    // The last tab showing the conversation has closed: its reply stops
    // (keeping and storing what arrived) and the conversation is let go of.
    void closeConversation(const std::string& conversationId);

    // ---- sending ----------------------------------------------------------

    void sendUserMessage(const MessagePtr& message, const ConversationPtr& conversation);
    void startChatTask(const std::string& conversationId, const std::string& model);
    // The history kept within the model's window, and the room left for the
    // reply.
    static std::pair<std::vector<MessagePtr>, std::int64_t> trimHistory(
        const std::vector<MessagePtr>& messages, std::string_view model, std::int64_t reserved);
    static Chat makeChat(const ChatMessage& message);
    MessagePtr makePlaceholderReply(const ConversationPtr& conversation);
    // Stores a finished message with its files; placeholders and blank
    // messages without files are not stored. A save that fails shows an
    // error toast; the message stays in memory and is stored with the next
    // save that gets through.
    void saveMessage(const MessagePtr& message);
    // Stores the conversation record on the same terms as a message.
    void saveConversation(const ConversationPtr& conversation);
    void clearLoadingMessage(const std::string& conversationId);

    // The main thread applies a streamed reply's chunks at most once per
    // this interval (a frame), joined, whatever the rate they arrive at; the
    // end of the stream and a stop apply what has gathered at once.
    static constexpr double kReplyFrameSeconds = 1.0 / 60.0;

    // ---- stop, delete, regenerate -----------------------------------------

    void stopConversation(const std::string& conversationId);
    void deleteMessage(const MessagePtr& message, const ConversationPtr& conversation);
    void deleteMessageRecord(const ChatMessage& message);
    void regenerateReply(const ConversationPtr& conversation);

    // Quitting: closes the way back to the main thread, stops every reply
    // and assistant run, and saves once more what could not be saved so far.
    void shutDown();

private:
    void assertMainThread() const;
    void stopTransfers();
    void notifyMessages(const ChatConversation& conversation, const std::string& messageId = {});

    // The reply task.
    void streamChatReply(const std::shared_ptr<ReplyTask>& task,
                         const ConversationPtr& conversation, const std::string& model);
    // Applies the chunks gathered so far and takes again a frame later, until
    // a take finds nothing.
    void takeReplyChunks(const std::shared_ptr<ReplyTask>& task);
    // Applies the chunks gathered so far; false when none had (or the reply
    // has ended).
    bool applyReplyChunks(ReplyTask& task);
    void handleStreamEnd(const std::shared_ptr<ReplyTask>& task, std::exception_ptr error);
    void applyStreamChunk(ReplyTask& task, const ChatStreamResult& chunk);
    void failReply(ReplyTask& task, const ChatError& error);
    void setConversationError(const std::string& conversationId, const ChatError& error);

    // The assistants-API road; the one place where it joins the replies.
    // Each conversation's turn has its own run poll (ChatAssistantRuns).
    friend class ChatAssistantRuns;
    void startAssistantTask(const MessagePtr& message, const std::string& conversationId,
                            const std::string& model, bool regenerating);
    void cancelAssistantRun(const ConversationPtr& conversation);
    void regenerateAssistantReply(const ConversationPtr& conversation);
    ChatAssistantRuns& assistantRuns();

    // Saving, with what failed kept for the next attempt.
    void keepForSaving(const ConversationPtr& conversation);
    void keepForSaving(const MessagePtr& message);
    void saveKept(bool toastOnFailure = true);

    Services services_;
    MainThreadRelay relay_;
    std::unique_ptr<UnsavedRecords> unsaved_;
    // The ids that the save under way was asked for, as opposed to records
    // that failed before and are tried again.
    std::vector<std::string> askedToSave_;

    Published<std::vector<ConversationPtr>> conversations_;
    Published<std::map<std::string, ChatError>> conversationErrors_;
    std::map<std::string, std::shared_ptr<ReplyTask>> chatTasks_;
    Published<std::map<std::string, MessagePtr>> loadingMessages_;
    Published<MessageChange> messageChanges_;
    // Last, so the turns go first and can still reach the client.
    std::shared_ptr<ChatAssistantRuns> assistantRuns_;
};

}  // namespace morlane
