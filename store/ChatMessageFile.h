#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "platform/Bytes.h"
#include "store/ChatFileMode.h"
#include "store/ChatFileType.h"
#include "store/RecordTraits.h"

namespace morlane {

// A file or image of a message: one the user attaches, or one an
// assistants-API run produced. Shared by its holders (std::shared_ptr).
struct ChatMessageFile {
    std::string id;
    ChatFileType type = ChatFileType::file;
    // Local file URL or remote address.
    std::optional<std::string> url;
    // Empty while the owning message does not exist yet.
    std::string messageId;
    std::optional<std::string> name;
    // Encoded thumbnail kept for display; never stored.
    std::optional<Bytes> thumbnailImage;
    ChatFileMode mode = ChatFileMode::none;

    // Without a name, a file with a URL is named after its last path component.
    static ChatMessageFile make(std::string id, std::string messageId, ChatFileType type,
                                std::optional<std::string> url, std::optional<std::string> name,
                                ChatFileMode mode, std::optional<Bytes> thumbnailImage = {});
};

template <>
struct RecordTraits<ChatMessageFile> {
    static constexpr Table table = Table::chatMessageFile;
    static constexpr std::string_view primaryKey = "id";
    static constexpr auto columns = std::make_tuple(
        column("id", &ChatMessageFile::id), column("type", &ChatMessageFile::type),
        column<UrlColumn>("url", &ChatMessageFile::url),
        column("messageId", &ChatMessageFile::messageId), column("name", &ChatMessageFile::name),
        column("mode", &ChatMessageFile::mode));
};

}  // namespace morlane
