#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "foundation/AppError.h"
#include "platform/NewFile.h"
#include "store/ChatMessageFile.h"

namespace morlane {

// A download that could not be saved, told in the user's words with the
// folder or file it concerns and the system's reason.
class DownloadSaveError : public std::runtime_error, public AppError {
public:
    explicit DownloadSaveError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const override { return what(); }
};

// A downloaded file saved as its bytes arrive. The first write makes the
// folder when missing and opens a temporary file in it; keep() then gives
// the file DownloadFileName's name for its moment, or the first numbered
// name that is free: an earlier file is never replaced. Until then no name
// shows a partial file, and whatever is not kept is removed (a failure, a
// discard(), the object going). Throws DownloadSaveError. Not for use from
// two threads at once; it may move between threads.
class DownloadedFileWriter {
public:
    DownloadedFileWriter(std::filesystem::path folder, ChatMessageFile file);

    void write(std::span<const std::uint8_t> bytes);
    // Returns the saved file's path. An empty download is kept too.
    std::filesystem::path keep(std::chrono::system_clock::time_point now);
    void discard() noexcept;

private:
    void open();

    std::filesystem::path folder_;
    ChatMessageFile file_;
    std::optional<NewFile> newFile_;
};

// Saves the bytes of a downloaded file at once, as DownloadedFileWriter
// does. Returns the saved file's path; throws DownloadSaveError.
std::filesystem::path saveDownloadedFile(const std::filesystem::path& folder,
                                         const ChatMessageFile& file,
                                         std::span<const std::uint8_t> bytes,
                                         std::chrono::system_clock::time_point now);

}  // namespace morlane
