#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

#include "store/ChatMessageFile.h"
#include "ui-kit/core/AppError.h"

namespace morlane {

// A download that could not be saved, told in the user's words with the
// folder or file it concerns and the system's reason.
class DownloadSaveError : public std::runtime_error, public AppError {
public:
    explicit DownloadSaveError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const override { return what(); }
};

// Saves the bytes of a downloaded file as a new file in `folder` (made when
// missing) under DownloadFileName's name for `now`, or the first numbered
// name that is free: an earlier file is never replaced, and a failed save
// leaves nothing behind. Returns the saved file's path; throws
// DownloadSaveError.
std::filesystem::path saveDownloadedFile(const std::filesystem::path& folder,
                                         const ChatMessageFile& file,
                                         std::span<const std::uint8_t> bytes,
                                         std::chrono::system_clock::time_point now);

}  // namespace morlane
