#pragma once

#include <functional>
#include <memory>

#include "platform/Cancellable.h"

namespace morlane {

class BackendService;
class Defaults;
class NotificationCenter;
class SettingsWindowController;
class Toast;

// What the built-in service tab works with; all outlive the settings window.
struct BuildInServiceTabServices {
    NotificationCenter& notifications;
    Toast& toast;
    Defaults& defaults;
    // The application's hosted-backend service, made on first use.
    std::function<std::shared_ptr<BackendService>()> backend;
};

// Puts the built-in service tab in the account pane, after the OpenAI and
// Azure tabs. Its view is made with the settings window. A sign-in link
// handed back by the browser brings the window up on the account pane, so
// the tab's answer to it is seen; the returned handle ends that.
[[nodiscard]] Cancellable addBuildInServiceTab(SettingsWindowController& settings,
                                               BuildInServiceTabServices services);

// Brings the settings window up on the account pane with the built-in
// service tab in front (making the window, and with it the tab, if need be).
void showBuildInServiceTab(SettingsWindowController& settings);

}  // namespace morlane
