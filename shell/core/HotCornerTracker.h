#pragma once

#include <functional>
#include <optional>

#include "shell/core/CornerOption.h"
#include "shell/core/ScreenGeometry.h"

namespace morlane {

// Decides when the pointer has reached the chosen screen corner. Every
// corner is the same 10 x 10 square just inside the screen, and the action
// fires once on entering it: moves within the square do not fire again, only
// a move out and back in does. With `none` nothing fires and nothing is
// tracked.
class HotCornerTracker {
public:
    static constexpr int side = 10;

    explicit HotCornerTracker(CornerOption option = CornerOption::none) : option_(option) {}

    // The square of `option` on `screen`; none for `none`.
    static std::optional<ScreenRect> cornerRect(CornerOption option, const ScreenRect& screen);

    CornerOption option() const { return option_; }
    // A new choice starts outside, so a pointer already resting in the new
    // corner fires on its next move.
    void setOption(CornerOption option);

    // The pointer is at `where` on `screen`; true when this move enters the
    // corner.
    bool pointerMoved(ScreenPoint where, const ScreenRect& screen);

private:
    CornerOption option_;
    bool inside_ = false;
};

}  // namespace morlane
