#pragma once

#include "ui-kit/indicator/IndicatorAnimation.h"

namespace morlane::indicator {

// A ring's ripple: it grows from `startScale` to full size in the first 70 %
// of each cycle of `duration` seconds while it fades out, repeating forever.
IndicatorAnimation rippleAnimation(double startScale, double duration);

}  // namespace morlane::indicator
