#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/NotificationCenter.h"
#include "store/ChatMessageFile.h"

namespace morlane {

// Posted by the conversation page after every download of a message file,
// whether it succeeded or not, so the file's chip stops its spinner either
// way (a failed download must not spin for ever).
struct DownloadingFileStop {
    static const Notification<DownloadingFileStop> notification;

    std::shared_ptr<ChatMessageFile> file;
    // The reason, for a download that failed.
    std::optional<std::string> error;
};

inline constexpr Notification<DownloadingFileStop> DownloadingFileStop::notification{
    "NotificationDownloadingFileStop"};

}  // namespace morlane
