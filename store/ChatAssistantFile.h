#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "platform/Bytes.h"
#include "store/ChatFileMode.h"
#include "store/ChatFileType.h"
#include "store/ChatMessageFile.h"
#include "store/Cloudable.h"
#include "store/RecordTraits.h"

namespace morlane {

// A file attached to an assistant, stored with it and mirrored in the cloud.
// Shared by its holders (std::shared_ptr).
struct ChatAssistantFile {
    std::string id;
    ChatFileType type = ChatFileType::file;
    std::optional<std::string> url;
    std::string assistantId;
    std::optional<std::string> name;
    // Encoded thumbnail kept for display; never stored or sent.
    std::optional<Bytes> thumbnailImage;
    ChatFileMode mode = ChatFileMode::none;
    // False until the file has been uploaded to the cloud.
    bool isInCloud = false;

    // Without a name, a file with a URL is named after its last path component.
    static ChatAssistantFile make(std::string id, std::string assistantId, ChatFileType type,
                                  std::optional<std::string> url, std::optional<std::string> name,
                                  ChatFileMode mode, std::optional<Bytes> thumbnailImage,
                                  bool isInCloud);

    // A file the user attached in the assistant editor; its name comes from
    // the URL, not from the message file.
    static ChatAssistantFile fromMessageFile(const ChatMessageFile& file);

    // A file from an incoming cloud record, or none when the record lacks a
    // text "id", "type", "assistantId" or "mode" (cloud sync skips it). The
    // URL is kept only when a local file exists at its path.
    static std::optional<ChatAssistantFile> fromCloudRecord(const CloudRecord& record);

    // The cloud form: "isInCloud" is always true; "url" and "name" only when set.
    CloudFields cloudValues() const;
    CloudItem cloudItem() const;
};

template <>
struct RecordTraits<ChatAssistantFile> {
    static constexpr Table table = Table::chatAssistantFile;
    static constexpr std::string_view primaryKey = "id";
    static constexpr auto columns = std::make_tuple(
        column("id", &ChatAssistantFile::id), column("type", &ChatAssistantFile::type),
        column<UrlColumn>("url", &ChatAssistantFile::url),
        column("assistantId", &ChatAssistantFile::assistantId),
        column("name", &ChatAssistantFile::name), column("mode", &ChatAssistantFile::mode),
        column("isInCloud", &ChatAssistantFile::isInCloud));
};

}  // namespace morlane
