// Storing conversations and messages, and keeping what the database refused
// so that a later save still stores it.

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/ChatStore.h"
#include "engine/ChatViewModel.h"
#include "engine/UnsavedRecords.h"
#include "foundation/LocalizedText.h"
#include "foundation/Toaster.h"

namespace morlane {

namespace {

bool isBlank(const std::string& text) {
    return std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

void ChatViewModel::saveMessage(const MessagePtr& message) {
    keepForSaving(message);
    saveKept();
}

void ChatViewModel::saveConversation(const ConversationPtr& conversation) {
    keepForSaving(conversation);
    saveKept();
}

void ChatViewModel::keepForSaving(const ConversationPtr& conversation) {
    unsaved_->keep(conversation);
    askedToSave_.push_back(conversation->id);
}

void ChatViewModel::keepForSaving(const MessagePtr& message) {
    // A message of attachments alone is still a message.
    if (isBlank(message->content) && message->files.empty()) return;
    if (message->isPlaceholder) return;
    unsaved_->keep(message);
    askedToSave_.push_back(message->id);
}

void ChatViewModel::saveKept(bool toastOnFailure) {
    const auto asked = std::exchange(askedToSave_, {});
    if (unsaved_->empty()) return;
    const auto failures = unsaved_->save(services_.store);
    if (!toastOnFailure) return;
    // What failed before and fails again has been shown already; the store
    // wrote its console line either way.
    for (const auto& failure : failures) {
        if (std::ranges::find(asked, failure.id) == asked.end()) continue;
        services_.toaster.show({.kind = Toaster::Kind::error,
                                .title = LocalizedText::messageSaveFail,
                                .subtitle = failure.error.what(),
                                .duration = 3});
        return;
    }
}

}  // namespace morlane
