// Stopping a reply, deleting a message and asking again.

#include <algorithm>

#include "engine/ChatBackEnd.h"
#include "engine/ChatReplies.h"
#include "engine/ChatStore.h"
#include "engine/UnsavedRecords.h"
#include "platform/Console.h"

namespace morlane {

void ChatReplies::stopConversation(const std::string& conversationId) {
    assertMainThread();
    if (auto running = chatTasks_.find(conversationId); running != chatTasks_.end()) {
        // The reply keeps what had arrived when it was stopped, not only what
        // the last frame showed.
        applyReplyChunks(*running->second);
        running->second->cancel();
        chatTasks_.erase(running);
    }
    if (auto loading = loadingMessages_.value().find(conversationId);
        loading != loadingMessages_.value().end()) {
        const MessagePtr reply = loading->second;
        // Published as a change of its own: the text stays what arrived.
        reply->isLoaded = true;
        messageChanges_.set({conversationId, reply->id});
        clearLoadingMessage(conversationId);
    }
    const auto conversation = this->conversation(conversationId);
    if (!conversation) return;
    std::erase_if(conversation->messages, [](const MessagePtr& m) { return m->isPlaceholder; });
    notifyMessages(*conversation);
    if (conversation->prompt.api == ChatAPI::assistant) cancelAssistantRun(conversation);
}

void ChatReplies::deleteMessage(const MessagePtr& messageArg,
                                const ConversationPtr& conversationArg) {
    assertMainThread();
    // The caller's pointer may live in the list this removes it from.
    const MessagePtr message = messageArg;
    const auto conversation = this->conversation(conversationArg->id);
    if (!conversation) return;
    const bool streaming = std::ranges::any_of(loadingMessages_.value(), [&](const auto& entry) {
        return entry.second->id == message->id;
    });
    if (streaming) stopConversation(conversation->id);
    std::erase_if(conversation->messages,
                  [&](const MessagePtr& m) { return m->id == message->id; });
    notifyMessages(*conversation);
    deleteMessageRecord(*message);
    deleteConversationIfEmpty(conversation);
}

void ChatReplies::deleteMessageRecord(const ChatMessage& message) {
    // A message waiting to be saved again must not come back.
    unsaved_->forgetMessage(message.id);
    try {
        services_.store.deleteMessage(message.id);
    } catch (const std::exception& error) {
        consoleLine(std::string("删除异常:") + error.what());
    }
}

void ChatReplies::regenerateReply(const ConversationPtr& conversationArg) {
    assertMainThread();
    const auto conversation = this->conversation(conversationArg->id);
    if (!conversation) return;
    if (conversation->prompt.api == ChatAPI::assistant) {
        regenerateAssistantReply(conversation);
        return;
    }
    if (!conversation->messages.empty() &&
        conversation->messages.back()->role == Chat::Role::assistant) {
        deleteMessage(conversation->messages.back(), conversation);
    }
    makePlaceholderReply(conversation);
    if (const auto& selected = services_.backEnd->selectModel().value())
        startChatTask(conversation->id, *selected);
}

}  // namespace morlane
