#pragma once

#include <cmath>

namespace morlane {

// The strip's item width: the name's width at 12 px, rounded up, plus room
// for the icon, the close button and the margins, at most 240.
inline constexpr int promptItemRoom = 73;
inline constexpr int promptItemMaxWidth = 240;

inline int promptItemWidth(double nameWidth) {
    const double width = std::ceil(nameWidth) + promptItemRoom;
    return width > promptItemMaxWidth ? promptItemMaxWidth : static_cast<int>(width);
}

}  // namespace morlane
