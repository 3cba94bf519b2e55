/*
 * Builds, compares, saves and reads chat messages along with their files. Saving hands the message
 * and its files over as one write, while reading gets the files in a separate step, `loadFiles`,
 * which matches rows to messages by `messageId`. The column codecs and `afterDecoding` fill in for
 * values that a row may lack, so such rows still decode. Equality and the hash at the end cover
 * the same three fields and have to change together.
 */
#include "store/ChatMessage.h"

#include <ctime>
#include <unordered_map>

#include "platform/Console.h"
#include "store/Databasable.h"

namespace morlane {

ChatMessage::ChatMessage(std::string id, std::optional<std::string> messageId,
                         std::string conversationId, Chat::Role role, std::string content,
                         Date createdAt, std::int64_t token, std::int64_t fontSize, FileList files,
                         bool isPlaceholder)
    : id(std::move(id)),
      role(role),
      content(std::move(content)),
      createdAt(createdAt),
      token(token),
      fontSize(fontSize),
      conversationId(std::move(conversationId)),
      files(std::move(files)),
      isPlaceholder(isPlaceholder) {
    // The parameters hide the members of the same name, hence `this->`. The fallback must read the
    // member, as the parameter `id` has already been moved from.
    this->messageId = messageId ? std::move(*messageId) : this->id;
}

bool ChatMessage::operator==(const ChatMessage& other) const {
    return id == other.id && content == other.content && markdownH == other.markdownH;
}

std::optional<ChatFileType> ChatMessage::attachmentType() const {
    std::optional<ChatFileType> type;
    for (const auto& file : files) {
        // A file settles the answer at once, while an image only sets a provisional one: image
        // then file gives `file`, two images give `image`.
        if (file->type == ChatFileType::file) return ChatFileType::file;
        type = ChatFileType::image;
    }
    return type;
}

const std::string& ChatMessage::dateTime(const std::function<std::string(Date)>& format) const {
    // Both overloads share this one cached text, so the format of the first call decides what
    // later calls return.
    if (!dateTime_) dateTime_ = format(createdAt);
    return *dateTime_;
}

const std::string& ChatMessage::dateTime() const {
    return dateTime(shortDateTimeText);
}

SaveResult ChatMessage::saveWithFiles(AppDatabase& db, const SaveCompletion& completion) const {
    return saveAsOneWrite(
        db, "数据库save失败:",
        [&](Connection& connection, std::string_view& prefix) {
            upsertRecord(connection, *this);
            // The message row is in at this point, so from here on the prefix is the one for the
            // files.
            prefix = "插入异常:";
            for (const auto& file : files) upsertRecord(connection, *file);
        },
        completion);
}

void ChatMessage::loadFiles(Connection& connection,
                            const std::vector<std::shared_ptr<ChatMessage>>& messages) {
    std::vector<std::string> ids;
    ids.reserve(messages.size());
    for (const auto& message : messages) {
        // Clearing first makes a repeated load replace the files instead of doubling them.
        message->files.clear();
        ids.push_back(message->id);
    }
    auto files = decodeRows<ChatMessageFile>(
        selectWhereIn(connection, tableOf<ChatMessageFile>(), "messageId", ids));
    std::unordered_map<std::string, ChatMessage*> byId;
    for (const auto& message : messages) byId.emplace(message->id, message.get());
    for (auto& decoded : files) {
        auto file = std::make_shared<ChatMessageFile>(std::move(decoded));
        // The key is looked up before `file` is moved. A row that matches none of the given
        // messages is dropped.
        if (auto found = byId.find(file->messageId); found != byId.end())
            found->second->files.push_back(std::move(file));
    }
}

std::int64_t FontSizeColumn::decode(DatabaseValue* value, std::string_view column) {
    // Only a stored NULL takes the default. A missing column, passed as a null pointer, goes on to
    // the ordinary codec, unlike in the two codecs below.
    if (value && isNull(*value)) return defaultFontSize;
    return ColumnCodec<std::int64_t>::decode(value, column);
}

bool FlagOrFalseColumn::decode(DatabaseValue* value, std::string_view column) {
    if (!value || isNull(*value)) return false;
    return ColumnCodec<bool>::decode(value, column);
}

std::string TextOrEmptyColumn::decode(DatabaseValue* value, std::string_view column) {
    if (!value || isNull(*value)) return {};
    return ColumnCodec<std::string>::decode(value, column);
}

void RecordTraits<ChatMessage>::afterDecoding(ChatMessage& message, const RowView& row) {
    // The row is asked again because TextOrEmptyColumn turns NULL and a missing column into empty
    // text. This tells them apart from a stored empty string, which is kept.
    const auto* stored = row.find("messageId");
    if (!stored || isNull(*stored)) message.messageId = message.id;
}

std::string shortDateTimeText(Date date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    // `strftime` returns 0 when the text does not fit, and the result is then an empty string.
    const auto length = std::strftime(text, sizeof text, "%x %H:%M", &local);
    return std::string(text, length);
}

}  // namespace morlane

std::size_t std::hash<morlane::ChatMessage>::operator()(const morlane::ChatMessage& message) const {
    // Equal messages must hash alike, so this hashes what equality compares
    // (0.0 and -0.0 are equal and std::hash gives both the same value).
    std::size_t seed = std::hash<std::string>{}(message.id);
    // The running seed is shifted into each step, so the order of the mixed values affects the
    // result.
    auto mix = [&](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(std::hash<std::string>{}(message.content));
    mix(std::hash<double>{}(message.markdownH));
    return seed;
}
