#pragma once

#include <vector>

namespace morlane {

enum class ScrollDirection { vertical = 0, horizontal = 1 };

// Who handles a wheel event over a reply: the reply's own web view, or the
// message list around it.
enum class WheelTarget { webView, enclosingList };

// Decides the target from the directions the web view scrolls itself in and
// the event's deltas. A view that scrolls only horizontally (the replies')
// passes mostly-vertical wheels on to the list, so the list scrolls over a
// reply while a wide code block or table still scrolls sideways; ties stay
// with the view.
WheelTarget routeWheel(const std::vector<ScrollDirection>& directions, double dx, double dy);

}  // namespace morlane
