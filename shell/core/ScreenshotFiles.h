#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace morlane {

// Where screenshots are written and how they are named. They live in the
// application's data folder, not a temporary one: every later request of
// the conversation sends the image again, so it must outlive a reboot.
struct ScreenshotFiles {
    // "<XDG_DATA_HOME or ~/.local/share>/morlane/Screenshot".
    static std::filesystem::path folder();

    // The file name of a screen's shot: the base name ("Screen Shot
    // 2024-05-01 at 09.15.30"), " (n)" for screen n of 2 and up, ".png".
    static std::string fileName(const std::string& baseName, int screenNumber);

    // Creates the folder when needed and then, exclusively, a new empty file
    // with the name above, or, when that is taken (two shots in one second),
    // with " 2", " 3"... after the base name. Never replaces a file.
    static std::optional<std::filesystem::path> createFile(const std::filesystem::path& folder,
                                                           const std::string& baseName,
                                                           int screenNumber,
                                                           std::error_code& error);

    // Removes the screenshots of `folder` that none of `referenced` (the
    // files stored messages refer to) names, leaving those written at or
    // after `writtenBefore` (a shot just taken may not be sent yet) and
    // anything that is no PNG file of its own. The files removed.
    static std::vector<std::filesystem::path> removeUnreferenced(
        const std::filesystem::path& folder, const std::vector<std::filesystem::path>& referenced,
        std::filesystem::file_time_type writtenBefore);
};

}  // namespace morlane
