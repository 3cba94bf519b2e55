#pragma once

#include <string_view>

namespace morlane {

// Names of the notifications the shell posts or observes.
struct ShellNotifications {
    // The sign-in callback link handed over by a second launch; its object
    // is the link as a std::string.
    static constexpr std::string_view oauthCallBack = "OAuthCallBack";
    // The tool bar's pin control changed "pinWindow".
    static constexpr std::string_view pinChanges = "NotificationpinChanges";
    // The general pane changed "hotCorner".
    static constexpr std::string_view hotCornerSettingChanges =
        "NotificationHotCornerSettingChanges";
};

}  // namespace morlane
