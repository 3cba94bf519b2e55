/*
 * Picks who gets a wheel event by weighing the sizes of its two deltas, signs ignored, against the
 * directions the view scrolls in.
 */
#include "conversation/core/WheelRoute.h"

#include <algorithm>
#include <cmath>

namespace morlane {

WheelTarget routeWheel(const std::vector<ScrollDirection>& directions, double dx, double dy) {
    const auto has = [&](ScrollDirection d) {
        return std::find(directions.begin(), directions.end(), d) != directions.end();
    };
    const bool vertical = has(ScrollDirection::vertical);
    const bool horizontal = has(ScrollDirection::horizontal);
    if (vertical && horizontal) return WheelTarget::webView;
    // Deltas of 3 across and -10 down go to the list.
    if (horizontal)
        return std::abs(dy) > std::abs(dx) ? WheelTarget::enclosingList : WheelTarget::webView;
    if (vertical)
        return std::abs(dx) > std::abs(dy) ? WheelTarget::enclosingList : WheelTarget::webView;
    return WheelTarget::enclosingList;
}

}  // namespace morlane
