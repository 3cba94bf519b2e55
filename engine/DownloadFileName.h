#pragma once

#include <chrono>
#include <string>

#include "store/ChatMessageFile.h"

namespace morlane {

// The date stamp that starts a downloaded file's name: "yyyy-MM-dd HH:mm:ss"
// in local time.
std::string downloadStamp(std::chrono::system_clock::time_point when);

// The name a downloaded file is saved under in the Downloads folder: the
// stamp, "_" and the file's name (else the last path component of its
// address), cut down to its own last path component and cleaned of control
// characters, so it can only name a file right in that folder;
// "download_file_" and the stamp when nothing usable is left. Names are cut
// to the 255 bytes a file name may have, at a character boundary and before
// the extension.
class DownloadFileName {
public:
    static constexpr std::size_t maxBytes = 255;

    DownloadFileName(const ChatMessageFile& file, const std::string& stamp);

    // The n-th name to try: 0 gives the name itself, n the name with " (n)"
    // before its extension, for when the earlier ones are taken.
    std::string candidate(int number) const;

private:
    std::string stem_;       // the stamp, "_" and the name without its extension
    std::string extension_;  // ".csv", or empty
};

}  // namespace morlane
