#pragma once

#include <functional>
#include <optional>
#include <string>

namespace morlane {

// The kind of desktop session the program runs in, read from the
// environment the session sets. On a Wayland session no program may grab
// keys for the whole desktop, follow the pointer across it, place its own
// windows or read the screen: those go through the desktop's portals, and
// the windows through XWayland where it is there.
struct DesktopSession {
    // What names the session's displays and kind; returns null when unset.
    using Environment = std::function<const char*(const char*)>;

    bool wayland = false;   // WAYLAND_DISPLAY set, or XDG_SESSION_TYPE "wayland"
    bool xDisplay = false;  // DISPLAY set: an X server (XWayland on Wayland)
    std::string platform;   // QT_QPA_PLATFORM as the user set it, or empty

    static DesktopSession from(const Environment& environment);
    static DesktopSession current();

    // The window system plugin to ask for: "xcb" on a Wayland session with
    // XWayland (the panel must place itself and stay above other windows),
    // unless the user chose one; empty to leave the choice as it is.
    std::string platformToUse() const;

    // Why the program cannot show any window here, in words for the user;
    // none when it can (or the user chose a platform of their own).
    std::optional<std::string> startFailure() const;
};

}  // namespace morlane
