#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ai-records/Chat.h"
#include "store/AppDatabase.h"
#include "store/ChatMessageFile.h"
#include "store/RecordTraits.h"
#include "store/SaveResult.h"
#include "store/StoredDate.h"

namespace morlane {

// One message of a conversation. Shared by the engine, its conversation and
// the views (std::shared_ptr) and changed in place on the main thread.
class ChatMessage {
public:
    using FileList = std::vector<std::shared_ptr<ChatMessageFile>>;

    ChatMessage() = default;
    // Without a `messageId` the message takes its own id.
    ChatMessage(std::string id, std::optional<std::string> messageId, std::string conversationId,
                Chat::Role role, std::string content, Date createdAt, std::int64_t token,
                std::int64_t fontSize, FileList files, bool isPlaceholder);

    std::string id;
    // Stored as its text: "system", "assistant", "user" or "function".
    Chat::Role role = Chat::Role::user;
    std::string content;
    Date createdAt;
    // Rendered height of the Markdown, 0 until the view has measured it.
    double markdownH = 0;
    bool isLoaded = false;
    std::int64_t token = 0;
    bool isInCloud = false;
    std::int64_t fontSize = 13;
    std::string conversationId;
    // The assistants-API thread message id; the message's own id when none.
    std::string messageId;
    std::optional<std::string> runId;
    // Filled only by reads that load the "files" association.
    FileList files;
    bool isPlaceholder = false;
    // The reply stopped because its stream failed (a broken transfer, an
    // error the service sent mid-reply): its text is what arrived before.
    bool endedByError = false;

    // Messages are equal when id, text and rendered height are; this is also
    // what the message list diffs on.
    bool operator==(const ChatMessage& other) const;

    // `file` when any attachment is a file, else `image` when any is an
    // image, else none.
    std::optional<ChatFileType> attachmentType() const;

    // `createdAt` as short date and time text, computed on the first call
    // and kept (later changes of `createdAt` do not show).
    const std::string& dateTime(const std::function<std::string(Date)>& format) const;
    const std::string& dateTime() const;

    // Writes the message row (update or insert) and its files in one
    // transaction: a failure of either writes neither. The completion, when
    // given, gets the outcome, which is also returned.
    SaveResult saveWithFiles(AppDatabase& db, const SaveCompletion& completion = {}) const;

    // Fills `files` of the messages from the "chatMessageFile" rows that name
    // them, with one query per few hundred messages, files in insertion order.
    static void loadFiles(Connection& connection,
                          const std::vector<std::shared_ptr<ChatMessage>>& messages);

private:
    mutable std::optional<std::string> dateTime_;
};

// The font size a message is shown in when its row holds none: the column's
// own default. The old file's column is nullable, and a NULL there must not
// make every message of the file unreadable.
struct FontSizeColumn {
    static constexpr std::int64_t defaultFontSize = 13;
    static DatabaseValue encode(std::int64_t size) { return size; }
    static std::int64_t decode(DatabaseValue* value, std::string_view column);
};

// A flag that older files do not hold: a missing column or NULL reads false.
struct FlagOrFalseColumn {
    static DatabaseValue encode(bool flag) { return std::int64_t{flag ? 1 : 0}; }
    static bool decode(DatabaseValue* value, std::string_view column);
};

// A text that may be missing or NULL in older rows.
struct TextOrEmptyColumn {
    static DatabaseValue encode(const std::string& text) { return text; }
    static std::string decode(DatabaseValue* value, std::string_view column);
};

template <>
struct RecordTraits<ChatMessage> {
    static constexpr Table table = Table::chatMessage;
    static constexpr std::string_view primaryKey = "id";
    static constexpr auto columns = std::make_tuple(
        column("id", &ChatMessage::id),
        column<TextOrEmptyColumn>("messageId", &ChatMessage::messageId),
        column("role", &ChatMessage::role), column("content", &ChatMessage::content),
        column("createdAt", &ChatMessage::createdAt), column("markdownH", &ChatMessage::markdownH),
        column("isLoaded", &ChatMessage::isLoaded), column("token", &ChatMessage::token),
        column<FontSizeColumn>("fontSize", &ChatMessage::fontSize),
        column("isInCloud", &ChatMessage::isInCloud),
        column("conversationId", &ChatMessage::conversationId),
        column<FlagOrFalseColumn>("endedByError", &ChatMessage::endedByError));

    // Rows of the old file have no "messageId": the message's id stands in.
    static void afterDecoding(ChatMessage& message, const RowView& row);
};

// Short date and time in the user's locale and time zone.
std::string shortDateTimeText(Date date);

}  // namespace morlane

template <>
struct std::hash<morlane::ChatMessage> {
    std::size_t operator()(const morlane::ChatMessage& message) const;
};
