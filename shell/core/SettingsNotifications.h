#pragma once

#include "platform/NotificationCenter.h"

namespace morlane {

// What the general pane tells the rest of the shell; the chat's own settings
// are the engine's (`Notifications`).
struct SettingsNotifications {
    // Observers re-read "hotCorner".
    static constexpr Notification<> hotCornerSettingChanges{"NotificationHotCornerSettingChanges"};
};

}  // namespace morlane
