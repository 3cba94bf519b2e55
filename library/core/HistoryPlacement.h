#pragma once

namespace morlane {

// A rectangle in screen pixels, y growing downwards.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenRect&) const = default;
};

// Where the history pop-up goes for its button: its right part over the
// button's left edge, 20 px into it, and its bottom 6 px above the button.
// It is kept on the button's screen: moved in from the sides, and put below
// the button when there is no room above it.
ScreenRect historyPopupPlacement(const ScreenRect& button, const ScreenRect& screen, int width,
                                 int height);

}  // namespace morlane
