/*
 * Turns four environment variables into a DesktopSession, then derives from those fields which
 * platform plugin to ask for and whether to refuse the start with a message.
 */
#include "platform/DesktopSession.h"

#include <cstdlib>

namespace morlane {

namespace {

std::string read(const DesktopSession::Environment& environment, const char* name) {
    const char* value = environment(name);
    // Null becomes empty, so an unset variable and one set to nothing count the same.
    return value ? value : "";
}

}  // namespace

DesktopSession DesktopSession::from(const Environment& environment) {
    DesktopSession session;
    session.wayland = !read(environment, "WAYLAND_DISPLAY").empty() ||
                      read(environment, "XDG_SESSION_TYPE") == "wayland";
    session.xDisplay = !read(environment, "DISPLAY").empty();
    session.platform = read(environment, "QT_QPA_PLATFORM");
    return session;
}

DesktopSession DesktopSession::current() {
    return from([](const char* name) { return std::getenv(name); });
}

std::string DesktopSession::platformToUse() const {
    if (!platform.empty()) return {};
    // Wayland without an X display also gives an empty name here; startFailure is what reports
    // that case.
    return wayland && xDisplay ? "xcb" : "";
}

std::optional<std::string> DesktopSession::startFailure() const {
    // DISPLAY alone is enough to pass, on Wayland too. Without it, the wayland flag only selects
    // which message is given.
    if (!platform.empty() || xDisplay) return std::nullopt;
    if (wayland)
        return "Morlane shows its windows through XWayland, which this Wayland session does not "
               "offer (DISPLAY is not set). Install XWayland or turn it on in the desktop's "
               "settings, then start Morlane again.";
    return "Morlane needs a graphical desktop session, and none was found (neither DISPLAY nor "
           "WAYLAND_DISPLAY is set). Start it from within the desktop.";
}

}  // namespace morlane
