#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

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
                                                           int screenNumber, std::error_code& error);
};

}  // namespace morlane
