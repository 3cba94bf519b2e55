/*
 * Builds assistant files from loose parts, from message files or from cloud records, and turns
 * them back into cloud records. Both conversions end in `make`, so the rule for a missing name
 * lives in one place. On the way out, `cloudItem` wraps the fields from `cloudValues` with a
 * record name derived from the id. The only outside state read is the file system, when the URL of
 * a cloud record is checked.
 */
#include "store/ChatAssistantFile.h"

#include <filesystem>

#include "platform/FileUrl.h"

namespace morlane {

namespace {

const std::string* textField(const CloudRecord& record, const std::string& key) {
    return cloudField<std::string>(record.fields, key);
}

// A URL from the cloud names a file on the machine that uploaded it; it is
// only worth keeping when the same file exists here.
std::optional<std::string> localFileUrl(const std::string* text) {
    if (!text || !isWellFormedUrl(*text)) return std::nullopt;
    // With an error code, `exists` reports a failed lookup as false instead of throwing, so a path
    // that cannot be examined loses its URL and the rest of the record is still read.
    std::error_code error;
    if (!std::filesystem::exists(pathFromFileUrl(*text), error)) return std::nullopt;
    return *text;
}

}  // namespace

ChatAssistantFile ChatAssistantFile::make(std::string id, std::string assistantId,
                                          ChatFileType type, std::optional<std::string> url,
                                          std::optional<std::string> name, ChatFileMode mode,
                                          std::optional<Bytes> thumbnailImage, bool isInCloud) {
    // Must run before `url` is moved from below. A name that is present but empty counts as a name
    // and stays.
    if (!name && url) name = lastPathComponent(*url);
    return ChatAssistantFile{.id = std::move(id),
                             .type = type,
                             .url = std::move(url),
                             .assistantId = std::move(assistantId),
                             .name = std::move(name),
                             .thumbnailImage = std::move(thumbnailImage),
                             .mode = mode,
                             .isInCloud = isInCloud};
}

ChatAssistantFile ChatAssistantFile::fromMessageFile(const ChatMessageFile& file) {
    // The message file's `messageId` becomes the `assistantId` of the new file.
    return make(file.id, file.messageId, file.type, file.url, std::nullopt, file.mode,
                file.thumbnailImage, false);
}

std::optional<ChatAssistantFile> ChatAssistantFile::fromCloudRecord(const CloudRecord& record) {
    const auto* id = textField(record, "id");
    const auto* type = textField(record, "type");
    const auto* assistantId = textField(record, "assistantId");
    const auto* mode = textField(record, "mode");
    if (!id || !type || !assistantId || !mode) return std::nullopt;
    const auto* name = textField(record, "name");
    // Type text other than "image" reads as a file, and a mode that is not a known raw value reads
    // as `remove`: type "video" with mode "edit" gives a removable file, not a rejected record.
    return make(*id, *assistantId, *type == "image" ? ChatFileType::image : ChatFileType::file,
                localFileUrl(textField(record, "url")), name ? std::optional(*name) : std::nullopt,
                fromRawValue<ChatFileMode>(*mode).value_or(ChatFileMode::remove), std::nullopt,
                true);
}

CloudFields ChatAssistantFile::cloudValues() const {
    CloudFields fields;
    fields["id"] = id;
    fields["type"] = std::string(rawValue(type));
    if (url) fields["url"] = *url;
    fields["assistantId"] = assistantId;
    if (name) fields["name"] = *name;
    fields["mode"] = std::string(rawValue(mode));
    fields["isInCloud"] = true;
    return fields;
}

CloudItem ChatAssistantFile::cloudItem() const {
    return CloudItem{Table::chatAssistantFile, cloudRecordName(Table::chatAssistantFile, id),
                     cloudValues()};
}

}  // namespace morlane
