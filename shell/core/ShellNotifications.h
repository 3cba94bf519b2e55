#pragma once

#include <string>

#include "platform/NotificationCenter.h"

namespace morlane {

// What the shell hears from outside the program.
struct ShellNotifications {
    // The sign-in callback link handed over by a second launch.
    static constexpr Notification<std::string> oauthCallBack{"OAuthCallBack"};
};

}  // namespace morlane
