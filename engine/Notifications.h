#pragma once

#include <cstdint>

#include "platform/NotificationCenter.h"

namespace morlane {

// The settings the chat engine and its pages are built from, each told when
// it changes: the keys its clients read, the back end's server and the chat's
// font size. The settings panes and the tool bar post them.
struct Notifications {
    static constexpr Notification<> accountSettingChanges{"NotificationAccountSettingChanges"};
    static constexpr Notification<> serverSettingChanges{"NotificationServerSettingChanges"};
    // The new size (`ChatDefaultsKeys::fontSize`).
    static constexpr Notification<std::int64_t> fontSizeSettingChanges{
        "NotificationFontSizeSettingChanges"};
};

}  // namespace morlane
