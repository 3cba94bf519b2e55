// The assistants-API road (threads and runs). Conversations whose assistant
// uses that API leave the chat-completion road here.

#include "engine/ChatAssistantRuns.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatReplies.h"

namespace morlane {

ChatAssistantRuns& ChatReplies::assistantRuns() {
    if (!assistantRuns_) assistantRuns_ = std::make_shared<ChatAssistantRuns>(*this);
    return *assistantRuns_;
}

void ChatReplies::startAssistantTask(const MessagePtr& message, const std::string& conversationId,
                                     const std::string& model, bool regenerating) {
    assertMainThread();
    const auto conversation = this->conversation(conversationId);
    if (!conversation || !message) return;
    conversationErrors_.set({});
    // A back end whose settings are unusable sends nothing; the question
    // stays on screen with the reason.
    if (auto problem = services_.backEnd->clientProblem(model)) {
        if (!regenerating) {
            conversation->messages.push_back(message);
            notifyMessages(*conversation);
        }
        setConversationError(conversationId, *problem);
        return;
    }
    assistantRuns().start(message, conversation, regenerating);
}

void ChatReplies::cancelAssistantRun(const ConversationPtr& conversation) {
    if (assistantRuns_) assistantRuns_->cancel(conversation->id);
}

void ChatReplies::regenerateAssistantReply(const ConversationPtr& conversationArg) {
    // Every answer after the last user message goes, each as a delete does it.
    for (auto conversation = this->conversation(conversationArg->id);
         conversation && !conversation->messages.empty() &&
         conversation->messages.back()->role == Chat::Role::assistant;
         conversation = this->conversation(conversationArg->id)) {
        deleteMessage(conversation->messages.back(), conversation);
    }
    const auto conversation = this->conversation(conversationArg->id);
    if (!conversation || conversation->messages.empty()) return;
    const auto last = conversation->messages.back();
    if (last->role != Chat::Role::user) return;
    startAssistantTask(last, conversation->id,
                       services_.backEnd->selectModel().value().value_or(""), true);
}

}  // namespace morlane
