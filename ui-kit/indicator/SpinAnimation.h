#pragma once

#include <initializer_list>

#include "ui-kit/indicator/IndicatorAnimation.h"

namespace morlane::indicator {

// A figure that shrinks to 0.6 at mid-cycle while it turns once: a group of a
// scale track and a turn track on key times 0, ½, 1, each `duration` seconds,
// repeating forever. `turns` are the three angles; `segmentTiming`, when
// given, maps each half of both tracks.
IndicatorAnimation spinAnimation(double duration, std::initializer_list<double> turns,
                                 const std::optional<TimingFunction>& segmentTiming);

}  // namespace morlane::indicator
