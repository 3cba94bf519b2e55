#include "conversation/core/ReplyViewHeight.h"

#include <algorithm>

namespace morlane {

int ReplyViewHeight::forBox(int boxHeight, int viewHeight, bool growing) {
    const int box = std::max(0, boxHeight);
    if (!growing) return box;
    const int room = std::max(minimumRoom, box / 4);
    // The current view still covers the box without holding much more than
    // a fresh one would: left as it is.
    if (viewHeight >= box && viewHeight <= box + 2 * room) return viewHeight;
    return box + room;
}

}  // namespace morlane
