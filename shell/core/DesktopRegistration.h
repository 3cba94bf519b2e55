#pragma once

#include <filesystem>
#include <string>

namespace morlane {

// Registers the program with the desktop at start: its launcher entry in
// $XDG_DATA_HOME/applications (written when missing or different, e.g.
// after the program moved) and, in $XDG_CONFIG_HOME/mimeapps.list, the
// program as default handler of the sign-in callback links, so the browser
// hands "morlane-oauth://oauth…" links to it.
struct DesktopRegistration {
    struct Result {
        bool entryWritten = false;
        bool defaultsWritten = false;
        // Empty when all went well; else what failed, for the console.
        std::string failure;
    };

    static Result registerProgram(const std::filesystem::path& executable,
                                  const std::filesystem::path& dataFolder,
                                  const std::filesystem::path& configFolder);
};

}  // namespace morlane
