#pragma once

#include <string_view>

namespace morlane {

// Names of the notifications the chat engine observes.
struct Notifications {
    static constexpr std::string_view accountSettingChanges = "NotificationAccountSettingChanges";
    static constexpr std::string_view serverSettingChanges = "NotificationServerSettingChanges";
    static constexpr std::string_view databaseChanges = "NotificationDatabaseChanges";
    // Posted by the tool bar's pin button; the floating panel observes it.
    static constexpr std::string_view pinChanges = "NotificationpinChanges";
};

}  // namespace morlane
