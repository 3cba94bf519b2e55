/*
 * Turns the waylandSession flag into one concrete ScreenshotTaking object that the caller owns; a
 * single branch runs per call, so either may move the folder string away.
 */
#include "shell/SessionScreenshot.h"

#include "shell/PortalScreenshot.h"
#include "shell/Screenshot.h"

namespace morlane {

std::unique_ptr<ScreenshotTaking> makeSessionScreenshot(HotKeyBus& bus, Toaster& toaster,
                                                        QString folder, bool waylandSession) {
    if (waylandSession)
        return std::make_unique<PortalScreenshot>(bus, toaster, std::move(folder),
                                                  QDBusConnection::sessionBus());
    return std::make_unique<Screenshot>(bus, toaster, std::move(folder));
}

}  // namespace morlane
