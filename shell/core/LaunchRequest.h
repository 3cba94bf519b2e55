#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morlane {

// Whether `text` is the hosted backend's sign-in callback: scheme exactly
// "morlane-oauth" and host exactly "oauth" (case-sensitive, as they were
// registered), with or without a path, query or fragment.
bool isOAuthCallback(std::string_view text);

// What a launch asks of the running instance, from its arguments (without
// the program's name). No arguments: show the panel. "--show-panel",
// "--hide-panel" or "--toggle-panel" (what a desktop shortcut runs where no
// key can be grabbed): that. "--settings": open the settings window (the
// way there without a tray). An OAuth callback: hand it on. The first of
// these among the arguments counts. Anything else is ignored without a
// word: a link that is not ours must not open anything, nor be logged (a
// callback carries a one-time code).
struct LaunchRequest {
    enum class Kind { showPanel, hidePanel, togglePanel, showSettings, oauthCallback, ignore };
    Kind kind = Kind::ignore;
    std::string url;

    static LaunchRequest from(const std::vector<std::string>& arguments);
    bool operator==(const LaunchRequest&) const = default;
};

// The arguments as they travel from a second launch to the first: each one
// followed by a NUL byte, so arguments may hold any other byte.
std::string encodeLaunchArguments(const std::vector<std::string>& arguments);
// None when the bytes are not a whole message (a NUL missing at the end).
std::optional<std::vector<std::string>> decodeLaunchArguments(std::string_view bytes);

}  // namespace morlane
