#pragma once

namespace morlane {

// A point on the desktop, in the X11 sense: origin at the top left of the
// virtual desktop, y growing downwards, in device-independent pixels.
struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
    bool operator==(const ScreenSize&) const = default;
};

// A rectangle whose left and top edges are inside and whose right and bottom
// edges (x + width, y + height) are outside.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;

    bool contains(ScreenPoint p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
};

// Where a panel of `panel` size goes to be centred on `screen`: the screen's
// own origin counts, so a screen left of or below the first one centres the
// panel on itself rather than on the first screen.
constexpr ScreenPoint centredOrigin(const ScreenRect& screen, ScreenSize panel) {
    return {screen.x + (screen.width - panel.width) / 2,
            screen.y + (screen.height - panel.height) / 2};
}

}  // namespace morlane
