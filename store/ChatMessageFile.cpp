/*
 * Builds message files through one factory function, which settles the name first and then moves
 * the parts into the new file.
 */
#include "store/ChatMessageFile.h"

#include "platform/FileUrl.h"

namespace morlane {

ChatMessageFile ChatMessageFile::make(std::string id, std::string messageId, ChatFileType type,
                                      std::optional<std::string> url,
                                      std::optional<std::string> name, ChatFileMode mode,
                                      std::optional<Bytes> thumbnailImage) {
    // Has to run before `url` is moved from below. With neither a name nor a URL, the name stays
    // unset.
    if (!name && url) name = lastPathComponent(*url);
    return ChatMessageFile{.id = std::move(id),
                           .type = type,
                           .url = std::move(url),
                           .messageId = std::move(messageId),
                           .name = std::move(name),
                           .thumbnailImage = std::move(thumbnailImage),
                           .mode = mode};
}

}  // namespace morlane
