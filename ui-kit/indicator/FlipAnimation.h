#pragma once

#include "ui-kit/indicator/IndicatorAnimation.h"

namespace morlane::indicator {

// A figure flipping in perspective over 3 s: half a turn about x, then about
// y, then back about x and y, so the cycle ends where it began.
IndicatorAnimation flipAnimation();

}  // namespace morlane::indicator
