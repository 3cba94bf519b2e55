/*
 * Registers the built-in service's tab with the settings window and raises it when a sign-in link
 * comes back. Registration and raising both go by AISource::buildInIdentifier, so the two uses
 * must keep the same value.
 */
#include "app/BuildInServiceWiring.h"

#include "ai-client/AISource.h"
#include "foundation/LocalizedText.h"
#include "platform/NotificationCenter.h"
#include "shell/core/ShellNotifications.h"
#include "shell/settings/SettingBuildInAPIView.h"
#include "shell/settings/SettingsWindowController.h"

namespace morlane {

// The observer keeps a plain reference to `settings`, so the returned handle must be ended before
// the settings controller goes.
Cancellable addBuildInServiceTab(SettingsWindowController& settings,
                                 BuildInServiceTabServices services) {
    settings.addAccountTab(
        [services] {
            // `services.backend()` is called when the view is made, not at registration, so adding
            // the tab does not itself create the service.
            return new SettingBuildInAPIView({.backend = services.backend(),
                                              .notifications = services.notifications,
                                              .toast = services.toast,
                                              .defaults = services.defaults});
        },
        QString::fromStdString(LocalizedText::buildInService.value()), -1,
        QString::fromUtf8(AISource::buildInIdentifier));
    // Only a window already made holds a tab that can have started a
    // provider sign-in; the tab itself takes the link.
    return services.notifications.observe(ShellNotifications::oauthCallBack,
                                          [&settings](const std::string&) {
                                              // Without this test a callback would build the
                                              // window just to show it.
                                              if (settings.window())
                                                  showBuildInServiceTab(settings);
                                          });
}

void showBuildInServiceTab(SettingsWindowController& settings) {
    settings.showAccountTab(QString::fromUtf8(AISource::buildInIdentifier));
}

}  // namespace morlane
