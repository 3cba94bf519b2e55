// Storing conversations and messages, and keeping what the database refused
// so that a later save still stores it.

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/ChatReplies.h"
#include "engine/ChatStore.h"
#include "engine/UnsavedRecords.h"
#include "foundation/LocalizedText.h"
#include "foundation/Toaster.h"
#include "platform/Blanks.h"

namespace morlane {

void ChatReplies::saveMessage(const MessagePtr& message) {
    keepForSaving(message);
    saveKept();
}

void ChatReplies::saveConversation(const ConversationPtr& conversation) {
    keepForSaving(conversation);
    saveKept();
}

void ChatReplies::keepForSaving(const ConversationPtr& conversation) {
    unsaved_->keep(conversation);
    askedToSave_.push_back(conversation->id);
}

void ChatReplies::keepForSaving(const MessagePtr& message) {
    // A message of attachments alone is still a message.
    if (trimmed(message->content).empty() && message->files.empty()) return;
    if (message->isPlaceholder) return;
    unsaved_->keep(message);
    askedToSave_.push_back(message->id);
}

void ChatReplies::saveKept(bool toastOnFailure) {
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
