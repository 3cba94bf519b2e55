#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store/AppDatabase.h"
#include "store/ChatAssistant.h"
#include "store/ChatMessage.h"
#include "store/DatabaseValue.h"
#include "store/RecordTraits.h"
#include "store/StoredDate.h"

namespace morlane {

class ChatConversation;

// Where a page of the history ended: the stored creation value and the id of
// its last conversation, as the file holds them. The next page starts right
// after it, so conversations added or deleted between two pages neither
// shift a row into the next page nor out of it.
struct HistoryCursor {
    DatabaseValue created;
    std::string id;

    bool operator==(const HistoryCursor&) const = default;
};

// One page of the history and where the next one starts (none when the page
// came back empty).
struct HistoryPage {
    std::vector<std::shared_ptr<ChatConversation>> conversations;
    std::optional<HistoryCursor> last;
};

// One conversation of the current file: its messages under one assistant.
// Shared by the engine, the page bar and the views (std::shared_ptr) and
// changed in place on the main thread.
class ChatConversation {
public:
    using MessageList = std::vector<std::shared_ptr<ChatMessage>>;

    ChatConversation() = default;
    // A new conversation of the assistant: a new id, now, no messages.
    explicit ChatConversation(ChatAssistant assistant);

    std::string id;
    // In order. Saving the conversation never writes them; each message is
    // saved on its own.
    MessageList messages;
    // The assistant the conversation was started with.
    ChatAssistant prompt;
    Date created;
    // The assistant's id.
    std::string promptId;
    bool isInCloud = false;

    // A page of the history, newest first: `limit` conversations after
    // `page` × `limit`, each with its assistant (and its icon), its messages
    // (by creation time, then id) and their files. Conversations whose
    // assistant is not stored are left out. Empty, with a console line, when
    // any row fails to read.
    static std::vector<std::shared_ptr<ChatConversation>> fetchPage(AppDatabase& db,
                                                                    std::int64_t page,
                                                                    std::int64_t limit);

    // A page of the history, newest first by (created, id): at most `limit`
    // conversations after `after` (from the newest when none), filled as
    // `fetchPage` fills them. Empty, with a console line, when any row fails
    // to read.
    static HistoryPage fetchHistoryPage(AppDatabase& db, const std::optional<HistoryCursor>& after,
                                        std::int64_t limit);

    // "ChatConversation : " and one line per stored field, then an empty line.
    std::string description() const;
};

template <>
struct RecordTraits<ChatConversation> {
    static constexpr Table table = Table::chatConversation;
    static constexpr std::string_view primaryKey = "id";
    static constexpr auto columns = std::make_tuple(
        column("id", &ChatConversation::id), column("created", &ChatConversation::created),
        column("promptId", &ChatConversation::promptId),
        column("isInCloud", &ChatConversation::isInCloud));
};

}  // namespace morlane
