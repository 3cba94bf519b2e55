/*
 * Holds records by shared pointer in two lists, one entry per id, and drains them into a store.
 * `keep` adds or replaces an entry, the forget methods drop entries without touching the store,
 * and `save` erases what was stored and returns the errors of the rest. A record is kept first and
 * saved afterwards; one that failed needs no second `keep`.
 */
#include "engine/UnsavedRecords.h"

#include <algorithm>
#include <variant>

#include "engine/ChatStore.h"

namespace morlane {

namespace {

// A newer record takes the place of the older one instead of going to the end: keeping A, B and
// then a new A leaves the new A before B, so the order of first keeping is also the order of
// saving.
template <class Record>
void keepOnce(std::vector<std::shared_ptr<Record>>& kept, std::shared_ptr<Record> record) {
    const auto found =
        std::ranges::find_if(kept, [&](const auto& other) { return other->id == record->id; });
    if (found != kept.end()) {
        *found = std::move(record);
    } else {
        kept.push_back(std::move(record));
    }
}

// Saves each record; those stored leave the list, the failures are noted.
template <class Record, class Save>
void saveEach(std::vector<std::shared_ptr<Record>>& kept,
              std::vector<UnsavedRecords::Failure>& failures, Save save) {
    // The predicate does the saving, and its answer decides whether the record is erased. `save`
    // must not add to or remove from this list, since the walk over it is still going on.
    std::erase_if(kept, [&](const std::shared_ptr<Record>& record) {
        const SaveResult result = save(*record);
        if (const auto* error = std::get_if<DatabaseError>(&result)) {
            failures.push_back({record->id, *error});
            return false;
        }
        return true;
    });
}

}  // namespace

void UnsavedRecords::keep(std::shared_ptr<ChatConversation> conversation) {
    keepOnce(conversations_, std::move(conversation));
}

void UnsavedRecords::keep(std::shared_ptr<ChatMessage> message) {
    keepOnce(messages_, std::move(message));
}

void UnsavedRecords::forgetMessage(const std::string& messageId) {
    std::erase_if(messages_, [&](const auto& message) { return message->id == messageId; });
}

void UnsavedRecords::forgetConversation(const std::string& conversationId) {
    std::erase_if(conversations_, [&](const auto& c) { return c->id == conversationId; });
    std::erase_if(messages_,
                  [&](const auto& message) { return message->conversationId == conversationId; });
}

std::vector<UnsavedRecords::Failure> UnsavedRecords::save(ChatStore& store) {
    std::vector<Failure> failures;
    saveEach(conversations_, failures,
             [&](const ChatConversation& c) { return store.saveConversation(c); });
    // Messages are tried even when their conversation has just failed; each stays or goes by its
    // own result.
    saveEach(messages_, failures,
             [&](const ChatMessage& m) { return store.saveMessageWithFiles(m); });
    return failures;
}

bool UnsavedRecords::isKept(const std::string& id) const {
    const auto matches = [&](const auto& record) { return record->id == id; };
    return std::ranges::any_of(conversations_, matches) || std::ranges::any_of(messages_, matches);
}

}  // namespace morlane
