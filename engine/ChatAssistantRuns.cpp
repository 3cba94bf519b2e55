/*
 * Keeps at most one running assistant turn per conversation, in a map keyed by conversation id.
 * Starting a turn first cancels the conversation's earlier one, and a turn also ends when its
 * conversation drops out of the list. While it runs, a turn calls back through the host methods,
 * which pass its messages, saves, loading state and errors on to the replies model and read the
 * model choice, prompt, font size and token counts for it.
 */
#include "engine/ChatAssistantRuns.h"

#include <algorithm>

#include "engine/CatalogueSystemText.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatReplies.h"
#include "engine/TokenCounter.h"
#include "platform/Defaults.h"

namespace morlane {

// The service gets a function that asks the back end for its client, not the client itself, so a
// client built later by reloadClients can still be reached.
ChatAssistantRuns::ChatAssistantRuns(ChatReplies& model)
    : model_(model),
      service_(std::make_shared<ClientAssistantService>(
          [backEnd = model.services_.backEnd] { return backEnd->openAIClient(); })) {
    // Checked once the change has settled: moving a conversation within the
    // list takes it out and puts it back, which must not stop its turn.
    conversationsWatch_ = model_.conversations_.subscribe([this](const auto&) {
        // The check may run after this object is gone. alive_ dies with it, so the lock fails and
        // `this` is not touched. The list is read when the check runs, not when the change was
        // announced.
        model_.services_.scheduler.post([weak = std::weak_ptr<int>(alive_), this] {
            if (weak.lock()) dropUnlisted(model_.conversations_.value());
        });
    });
}

ChatAssistantRuns::~ChatAssistantRuns() = default;

void ChatAssistantRuns::start(const std::shared_ptr<ChatMessage>& message,
                              const std::shared_ptr<ChatConversation>& conversation,
                              bool regenerating) {
    cancel(conversation->id);
    // A run lives on the back end that made it: the turn keeps the client
    // it started with, also when the back end is rebuilt meanwhile.
    turns_[conversation->id] =
        AssistantTurn::start({model_.services_.scheduler, service_->pinned(), *this}, conversation,
                             message, regenerating);
}

// Each cancel erases its entry, so the loop takes the first one afresh instead of holding an
// iterator.
void ChatAssistantRuns::cancelAll() {
    while (!turns_.empty()) cancel(turns_.begin()->first);
}

void ChatAssistantRuns::cancel(const std::string& conversationId) {
    const auto found = turns_.find(conversationId);
    if (found == turns_.end()) return;
    const auto turn = found->second;
    // The entry goes before the turn is cancelled, so a nested cancel for the same id finds
    // nothing; the copied pointer keeps the turn alive meanwhile. From cancelAll, conversationId
    // refers to the erased key itself, so it must not be read below this line.
    turns_.erase(found);
    turn->cancel();
}

void ChatAssistantRuns::dropUnlisted(const std::vector<std::shared_ptr<ChatConversation>>& listed) {
    // Ids are copied out first because cancel erases from the map being walked. With turns for a
    // and b and a list of b and c, only a is cancelled.
    std::vector<std::string> gone;
    for (const auto& entry : turns_) {
        const std::string& id = entry.first;
        const bool shown = std::ranges::any_of(listed, [&](const auto& c) { return c->id == id; });
        if (!shown) gone.push_back(id);
    }
    for (const auto& id : gone) cancel(id);
}

void ChatAssistantRuns::appendMessage(ChatConversation& conversation,
                                      std::shared_ptr<ChatMessage> message) {
    conversation.messages.push_back(std::move(message));
    // An append is announced without a message id, unlike messageChanged; the pointer has been
    // moved from by now.
    model_.messageChanges_.set({conversation.id, {}});
}

void ChatAssistantRuns::messageChanged(ChatConversation& conversation,
                                       const std::shared_ptr<ChatMessage>& message) {
    model_.messageChanges_.set({conversation.id, message->id});
}

std::shared_ptr<ChatMessage> ChatAssistantRuns::makePlaceholderReply(
    const std::shared_ptr<ChatConversation>& conversation) {
    return model_.makePlaceholderReply(conversation);
}

void ChatAssistantRuns::saveConversation(const std::shared_ptr<ChatConversation>& conversation) {
    model_.saveConversation(conversation);
}

void ChatAssistantRuns::saveMessage(const std::shared_ptr<ChatMessage>& message) {
    model_.saveMessage(message);
}

void ChatAssistantRuns::setLoadingMessage(const std::string& conversationId,
                                          std::shared_ptr<ChatMessage> reply) {
    // A conversation has one loading reply, so a later one replaces the earlier.
    model_.loadingMessages_.update(
        [&](auto& loading) { loading.insert_or_assign(conversationId, std::move(reply)); });
}

void ChatAssistantRuns::clearLoadingMessage(const std::string& conversationId) {
    model_.clearLoadingMessage(conversationId);
}

void ChatAssistantRuns::recordError(const std::string& conversationId, const ChatError& error) {
    model_.setConversationError(conversationId, error);
}

std::optional<std::string> ChatAssistantRuns::selectedModel() const {
    return model_.services_.backEnd->selectModel().value();
}

std::string ChatAssistantRuns::systemPrompt(const ChatAssistant& assistant,
                                            const std::string& model) const {
    return assistant.systemPrompt(model, CatalogueSystemText());
}

std::int64_t ChatAssistantRuns::fontSize() const {
    return model_.services_.defaults.get(ChatDefaultsKeys::fontSize());
}

std::optional<std::int64_t> ChatAssistantRuns::countTokens(std::string_view text) const {
    const auto& tokens = model_.services_.tokens;
    // No value means the count is unknown, which a caller can tell from a count of 0.
    if (!tokens.isReady()) return std::nullopt;
    return tokens.count(text);
}

}  // namespace morlane
