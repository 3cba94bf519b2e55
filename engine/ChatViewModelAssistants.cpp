// The assistants-API road (threads and runs). Conversations whose assistant
// uses that API leave the chat-completion road here.

#include "engine/ChatViewModel.h"
#include "ui-kit/core/LocalizedText.h"

namespace morlane {

namespace {

ChatError notAvailable() {
    return ChatError::fail(LocalizedText::requestFail);
}

}  // namespace

void ChatViewModel::startAssistantTask(const MessagePtr&, const std::string& conversationId,
                                       const std::string&, bool) {
    conversationErrors.update(
        [&](auto& errors) { errors.insert_or_assign(conversationId, notAvailable()); });
}

void ChatViewModel::cancelAssistantRun(const ConversationPtr&) {}

void ChatViewModel::regenerateAssistantReply(const ConversationPtr& conversation) {
    startAssistantTask(nullptr, conversation->id, selectModel.value().value_or(""), true);
}

}  // namespace morlane
