#pragma once

#include <string_view>

namespace morlane {

// The notifications the settings window posts for the rest of the shell;
// the account pane's one is the chat engine's (`Notifications`).
struct SettingsNotifications {
    // No object; observers re-read "hotCorner".
    static constexpr std::string_view hotCornerSettingChanges =
        "NotificationHotCornerSettingChanges";
    // The new size as a std::int64_t.
    static constexpr std::string_view fontSizeSettingChanges = "NotificationFontSizeSettingChanges";
};

}  // namespace morlane
