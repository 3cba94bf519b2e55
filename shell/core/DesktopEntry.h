#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morlane {

// The desktop's record of the program: its launcher entry, and the
// program as the default handler of sign-in callback links.
struct DesktopEntry {
    // The entry's file name, under $XDG_DATA_HOME/applications.
    static constexpr std::string_view fileName = "morlane.desktop";
    // The link type the entry handles.
    static constexpr std::string_view callbackMimeType = "x-scheme-handler/morlane-oauth";

    // The entry for the program at `executable`, with a Settings action
    // that runs it with "--settings"; none for a path that no launcher line
    // can carry (a line break in it).
    static std::optional<std::string> text(std::string_view executable);

    // The Exec value for `executable`: quoted where the path needs it, and
    // escaped for the entry file's string rules.
    static std::string execValue(std::string_view executable);

    // `mimeapps` (the text of a mimeapps.list, possibly empty) with this
    // entry as the default handler of the callback links; every other line
    // stays as it was.
    static std::string withDefaultHandler(std::string_view mimeapps);
};

}  // namespace morlane
