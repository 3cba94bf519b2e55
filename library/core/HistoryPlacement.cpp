#include "library/core/HistoryPlacement.h"

#include <algorithm>

namespace morlane {

namespace {

// The pop-up's offset from the button's top-left corner.
constexpr int overlap = 20;
constexpr int gap = 6;

int clampInto(int start, int length, int areaStart, int areaLength) {
    // A pop-up larger than the area keeps its start on screen.
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

}  // namespace

ScreenRect historyPopupPlacement(const ScreenRect& button, const ScreenRect& screen, int width,
                                 int height) {
    ScreenRect placed{button.x + overlap - width, button.y - gap - height, width, height};
    if (placed.y < screen.y) placed.y = button.y + button.height + gap;
    placed.x = clampInto(placed.x, width, screen.x, screen.width);
    placed.y = clampInto(placed.y, height, screen.y, screen.height);
    return placed;
}

}  // namespace morlane
