/*
 * Reads conversations a page at a time and puts each together from several tables. Paging by
 * offset and paging by cursor share the same steps: one query picks the conversations, then
 * `loadAssistants` and `loadMessages` look up what belongs to them by id for the whole page at
 * once. The steps of a page run inside one `read` call on one connection, and a DatabaseError from
 * any of them discards the whole page. Both page queries join the assistant table, and
 * `loadAssistants` relies on that join.
 */
#include "store/ChatConversation.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <unordered_map>

#include "platform/Console.h"
#include "platform/Uuid.h"
#include "store/RecordSql.h"

namespace morlane {

namespace {

// Newest first; rowid breaks ties so that pages neither repeat nor skip a
// conversation created in the same millisecond as another.
constexpr std::string_view pageQuery =
    "SELECT \"chatConversation\".* FROM \"chatConversation\" "
    "JOIN \"chatAssistant\" ON \"chatAssistant\".\"id\" = \"chatConversation\".\"promptId\" "
    "ORDER BY \"chatConversation\".\"created\" DESC, \"chatConversation\".rowid DESC "
    "LIMIT ? OFFSET ?";

// Newest first by (created, id), the order the history index holds, so a
// page is a walk down the index from where the last one stopped.
constexpr std::string_view historyColumns =
    "SELECT \"chatConversation\".* FROM \"chatConversation\" "
    "JOIN \"chatAssistant\" ON \"chatAssistant\".\"id\" = \"chatConversation\".\"promptId\" ";
// Has to sort by the same two columns, in the same direction, as the comparison in `historyAfter`;
// otherwise the next page could repeat or miss conversations.
constexpr std::string_view historyOrder =
    "ORDER BY \"chatConversation\".\"created\" DESC, \"chatConversation\".\"id\" DESC LIMIT ?";
// The pairs compare left to right. After a cursor (100, "m") come the rows (100, "k") and (99,
// "z"), but not (100, "p"). The strict `<` keeps the cursor's own row out of the next page.
constexpr std::string_view historyAfter =
    "WHERE (\"chatConversation\".\"created\", \"chatConversation\".\"id\") < (?, ?) ";

// The conversations come back with only their own columns filled; the caller adds assistants and
// messages.
std::vector<std::shared_ptr<ChatConversation>> readHistoryPage(
    Connection& c, const std::optional<HistoryCursor>& after, std::int64_t limit) {
    std::string sql(historyColumns);
    if (after) sql += historyAfter;
    sql += historyOrder;
    auto statement = c.prepare(sql);
    // The limit is placeholder 1 without a cursor and 3 with one, so a running index keeps the
    // bindings in step with the text built above.
    int index = 1;
    if (after) {
        statement.bind(index++, after->created);
        statement.bind(index++, after->id);
    }
    statement.bind(index, limit);
    std::vector<std::shared_ptr<ChatConversation>> page;
    for (auto& conversation : decodeStatement<ChatConversation>(statement))
        page.push_back(std::make_shared<ChatConversation>(std::move(conversation)));
    return page;
}

// The stored creation value of a conversation, exactly as the file holds it:
// decoding and writing it again could change its form and so its order.
DatabaseValue storedCreated(Connection& c, const std::string& id) {
    auto statement = c.prepare("SELECT \"created\" FROM \"chatConversation\" WHERE \"id\" = ?");
    statement.bind(1, id);
    // The id was read moments ago in the same `read` call, so a missing row counts as a database
    // error and empties the page.
    if (!statement.step()) throw DatabaseError("conversation " + id + " vanished within a read");
    return statement.column(0);
}

std::vector<std::shared_ptr<ChatConversation>> readPage(Connection& c, std::int64_t offset,
                                                        std::int64_t limit) {
    auto statement = c.prepare(pageQuery);
    // The query names LIMIT before OFFSET, the reverse of this function's parameters.
    statement.bind(1, limit);
    statement.bind(2, offset);
    std::vector<std::shared_ptr<ChatConversation>> page;
    for (auto& conversation : decodeStatement<ChatConversation>(statement))
        page.push_back(std::make_shared<ChatConversation>(std::move(conversation)));
    return page;
}

// Conversations of one page may share an assistant, so `ids` can hold duplicates; should a row
// come back twice, `emplace` keeps the first. Each conversation gets its own copy of the
// assistant.
void loadAssistants(Connection& c, const std::vector<std::shared_ptr<ChatConversation>>& page) {
    std::vector<std::string> ids;
    for (const auto& conversation : page) ids.push_back(conversation->promptId);
    auto assistants =
        decodeRows<ChatAssistant>(selectWhereIn(c, tableOf<ChatAssistant>(), "id", ids));
    std::vector<ChatAssistant*> pointers;
    for (auto& assistant : assistants) pointers.push_back(&assistant);
    // Icons must be loaded before the assistants are copied into the conversations. The pointers
    // stay valid because `assistants` no longer changes size.
    loadTabIcons(c, pointers);
    std::unordered_map<std::string, const ChatAssistant*> byId;
    for (const auto& assistant : assistants) byId.emplace(assistant.id, &assistant);
    for (const auto& conversation : page) {
        // The join above returned only conversations whose assistant exists.
        conversation->prompt = *byId.at(conversation->promptId);
    }
}

// Sorts the messages of the whole page once and then deals them out. Appending in sorted order
// leaves each conversation's list sorted too.
void loadMessages(Connection& c, const std::vector<std::shared_ptr<ChatConversation>>& page) {
    std::vector<std::string> ids;
    std::unordered_map<std::string, ChatConversation*> byId;
    for (const auto& conversation : page) {
        ids.push_back(conversation->id);
        byId.emplace(conversation->id, conversation.get());
    }
    std::vector<std::shared_ptr<ChatMessage>> messages;
    for (auto& message :
         decodeRows<ChatMessage>(selectWhereIn(c, tableOf<ChatMessage>(), "conversationId", ids)))
        messages.push_back(std::make_shared<ChatMessage>(std::move(message)));
    // The rows are selected by conversation id with no order asked for. The id decides between
    // messages of the same time, so repeated reads give the same order.
    std::stable_sort(messages.begin(), messages.end(), [](const auto& a, const auto& b) {
        if (a->createdAt != b->createdAt) return a->createdAt < b->createdAt;
        return a->id < b->id;
    });
    // Has to come before the loop below, which moves the pointers out of `messages`.
    ChatMessage::loadFiles(c, messages);
    for (auto& message : messages)
        byId.at(message->conversationId)->messages.push_back(std::move(message));
}

}  // namespace

// Members are initialised in the order the class declares them. `prompt` comes before `promptId`,
// so `prompt.id` is ready when it is copied; the parameter itself has been moved from by then.
ChatConversation::ChatConversation(ChatAssistant assistant)
    : id(makeUuidString()),
      prompt(std::move(assistant)),
      created(std::chrono::system_clock::now()),
      promptId(prompt.id) {}

std::vector<std::shared_ptr<ChatConversation>> ChatConversation::fetchPage(AppDatabase& db,
                                                                           std::int64_t page,
                                                                           std::int64_t limit) {
    std::int64_t offset = 0;
    // Page 2 with a limit of 20 skips 40 rows. A negative argument, or a product too large for 64
    // bits, gives an empty page without touching the database.
    if (page < 0 || limit < 0 || __builtin_mul_overflow(page, limit, &offset)) return {};
    try {
        return db.dbWriter().read([&](Connection& c) {
            auto conversations = readPage(c, offset, limit);
            if (conversations.empty()) return conversations;
            loadAssistants(c, conversations);
            loadMessages(c, conversations);
            return conversations;
        });
    } catch (const DatabaseError& error) {
        consoleLine(std::string("读取异常:") + error.what());
        return {};
    }
}

HistoryPage ChatConversation::fetchHistoryPage(AppDatabase& db,
                                               const std::optional<HistoryCursor>& after,
                                               std::int64_t limit) {
    // Unlike `fetchPage`, this also turns away a limit of 0 before any query runs; the result then
    // has no cursor.
    if (limit <= 0) return {};
    try {
        return db.dbWriter().read([&](Connection& c) {
            HistoryPage page;
            page.conversations = readHistoryPage(c, after, limit);
            if (page.conversations.empty()) return page;
            loadAssistants(c, page.conversations);
            loadMessages(c, page.conversations);
            // The cursor needs the stored creation value, not the decoded `created`, because the
            // next page compares it with the column itself. Reading it within the same `read` call
            // ties it to the row just returned.
            const auto& lastId = page.conversations.back()->id;
            page.last = HistoryCursor{storedCreated(c, lastId), lastId};
            return page;
        });
    } catch (const DatabaseError& error) {
        consoleLine(std::string("读取异常:") + error.what());
        return {};
    }
}

std::string ChatConversation::description() const {
    std::ostringstream out;
    out << "ChatConversation : \n";
    out << " - id = " << id << " \n";
    out << " - _messages = [";
    // The separator goes before each id but the first, so two messages print as [a, b] and none as
    // [].
    for (std::size_t i = 0; i < messages.size(); ++i) out << (i ? ", " : "") << messages[i]->id;
    out << "] \n";
    out << " - prompt = " << prompt.id << " (" << prompt.name << ") \n";
    out << " - created = " << storedDateText(created) << " \n";
    out << " - promptId = " << promptId << " \n";
    out << " - isInCloud = " << (isInCloud ? "true" : "false") << " \n";
    out << "\n";
    return out.str();
}

}  // namespace morlane
