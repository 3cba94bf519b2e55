/*
 * Turns a corner choice into a square on the screen and reports the move on which the pointer
 * enters it, by comparing each position with the remembered inside_.
 */
#include "shell/core/HotCornerTracker.h"

namespace morlane {

std::optional<ScreenRect> HotCornerTracker::cornerRect(CornerOption option,
                                                       const ScreenRect& screen) {
    const int left = screen.x;
    const int top = screen.y;
    // The far corners step back by the side to stay on the screen: with x = 1920 and width 1920
    // the right square runs from 3830 to 3840.
    const int right = screen.x + screen.width - side;
    const int bottom = screen.y + screen.height - side;
    switch (option) {
        case CornerOption::topLeft:
            return ScreenRect{left, top, side, side};
        case CornerOption::topRight:
            return ScreenRect{right, top, side, side};
        case CornerOption::bottomLeft:
            return ScreenRect{left, bottom, side, side};
        case CornerOption::bottomRight:
            return ScreenRect{right, bottom, side, side};
        case CornerOption::none:
            break;
    }
    return std::nullopt;
}

void HotCornerTracker::setOption(CornerOption option) {
    option_ = option;
    inside_ = false;
}

bool HotCornerTracker::pointerMoved(ScreenPoint where, const ScreenRect& screen) {
    const auto corner = cornerRect(option_, screen);
    if (!corner) return false;
    const bool wasInside = inside_;
    // Updated on every tracked move, leaving included; that is what lets the next entry fire
    // again.
    inside_ = corner->contains(where);
    return inside_ && !wasInside;
}

}  // namespace morlane
