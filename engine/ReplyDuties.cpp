#include "engine/ReplyDuties.h"

#include <algorithm>

#include "engine/ChatReplies.h"
#include "platform/Scheduler.h"

namespace morlane {

ReplyDuties::ReplyDuties(ChatReplies& model, Scheduler& scheduler,
                         std::shared_ptr<ChatConversation> conversation, Hooks hooks)
    : model_(model),
      scheduler_(scheduler),
      conversation_(std::move(conversation)),
      hooks_(std::move(hooks)) {
    // Subscribers hear of a change before it is stored: each value is copied
    // now and handled a turn later, when the engine's state agrees with it.
    loading_ = model_.loadingMessages().subscribe([this](const auto& loading) {
        later([loading](ReplyDuties& self) { self.loadingChanged(loading); });
    });
    errors_ = model_.conversationErrors().subscribe([this](const auto& errors) {
        later([errors](ReplyDuties& self) { self.errorsChanged(errors); });
    });
}

ReplyDuties::~ReplyDuties() = default;

void ReplyDuties::later(std::function<void(ReplyDuties&)> work) {
    scheduler_.post([weak = std::weak_ptr<bool>(alive_), this, work = std::move(work)] {
        if (weak.lock()) work(*this);
    });
}

void ReplyDuties::loadingChanged(const std::map<std::string, MessagePtr>& loading) {
    const auto entry = loading.find(conversation_->id);
    const MessagePtr current = entry == loading.end() ? nullptr : entry->second;
    const MessagePtr previous = std::exchange(listed_, current);
    if (current == previous) return;
    if (current) {
        // A reply that gave way to another without a gap has ended too.
        if (previous) scheduleSave(previous);
        follow(current);
        return;
    }
    // The news that a reply ended may come after the next reply has already
    // started (a send or regenerate in the same turn): that reply is not to
    // be stopped, and its own news follows.
    const auto& now = model_.loadingMessages().value();
    if (const auto next = now.find(conversation_->id);
        next != now.end() && next->second != previous) {
        if (previous) scheduleSave(previous);
        return;
    }
    stopGenerating();
}

void ReplyDuties::errorsChanged(const std::map<std::string, ChatError>& errors) {
    const auto entry = errors.find(conversation_->id);
    std::optional<ChatError> error;
    if (entry != errors.end()) error = entry->second;
    const bool news = error && error != lastError_;
    lastError_ = std::move(error);
    if (!news) return;
    if (hooks_.showError) hooks_.showError(*lastError_);
    stopGenerating();
}

void ReplyDuties::follow(const MessagePtr& reply) {
    followed_ = reply;
    if (hooks_.follow) hooks_.follow(reply);
}

void ReplyDuties::stopGenerating() {
    // The reply still listed as loading (the stop control may be quicker
    // than the news of its start), else the one followed.
    const auto& loading = model_.loadingMessages().value();
    const auto entry = loading.find(conversation_->id);
    const MessagePtr ended = entry != loading.end() ? entry->second : followed_;
    model_.stopConversation(conversation_->id);
    if (ended) scheduleSave(ended);
    if (hooks_.stopped) hooks_.stopped();
}

void ReplyDuties::scheduleSave(const MessagePtr& reply) {
    const bool pending =
        std::ranges::any_of(pendingSaves_, [&](const auto& save) { return save.reply == reply; });
    if (pending) return;
    auto run = [weak = std::weak_ptr<bool>(alive_), this, reply] {
        if (weak.lock()) saveEnded(reply);
    };
    PendingSave save{reply, scheduler_.after(saveDelay, run), {}};
    if (hooks_.pendingSave) save.registration = hooks_.pendingSave(run);
    pendingSaves_.push_back(std::move(save));
}

void ReplyDuties::saveDue() {
    while (!pendingSaves_.empty()) {
        pendingSaves_.front().timer.cancel();
        saveEnded(pendingSaves_.front().reply);
    }
}

void ReplyDuties::saveEnded(const MessagePtr& reply) {
    const auto due =
        std::ranges::find_if(pendingSaves_, [&](const auto& save) { return save.reply == reply; });
    if (due == pendingSaves_.end()) return;  // already run
    // This is its run: the timer (which may be running it) and the
    // registration are done with.
    due->timer.detach();
    due->registration.cancel();
    pendingSaves_.erase(due);
    if (followed_ == reply) {
        followed_ = nullptr;
        if (hooks_.release) hooks_.release(reply);
    }
    // A reply deleted meanwhile stays deleted; one stopped before its first
    // chunk was a placeholder and is gone from the list too.
    const bool listed =
        std::ranges::find(conversation_->messages, reply) != conversation_->messages.end();
    if (listed && reply->isLoaded) model_.saveMessage(reply);
}

}  // namespace morlane
