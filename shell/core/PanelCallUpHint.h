#pragma once

#include <string>

namespace morlane {

// The ways the panel can be called up on this session, besides the tray.
struct PanelCallUpWays {
    // A Wayland session: keys come through the desktop's own shortcut
    // settings and no program can follow the pointer, whatever the settings
    // on this machine say.
    bool wayland = false;
    // The panel's toggle keys grabbed now, in the user's words; empty when
    // none are (none chosen, or another program holds them).
    std::string toggleKeys;
    // A hot corner is chosen and the pointer is followed.
    bool hotCorner = false;
};

// What a desktop without a tray is told at start: that there is no tray
// icon, and how the panel can be called up instead. Never a way that does
// not work on this session; where none is left, the command a desktop
// shortcut can run. It also tells how settings open without the tray.
struct PanelCallUpHint {
    std::string title;
    std::string detail;

    static PanelCallUpHint without(const PanelCallUpWays& ways);
};

}  // namespace morlane
