/*
 * Builds the looping shrink-and-turn group shared by several indicators: both tracks get the same
 * key times, duration and timing before they are grouped and set to repeat.
 */
#include "ui-kit/indicator/SpinAnimation.h"

#include "ui-kit/indicator/IndicatorLayout.h"

namespace morlane::indicator {

IndicatorAnimation spinAnimation(double duration, std::initializer_list<double> turns,
                                 const std::optional<TimingFunction>& segmentTiming) {
    IndicatorAnimation scale =
        IndicatorAnimation::keyframes(KeyPath::scale, {0, 0.5, 1}, numbers({1, 0.6, 1}));
    IndicatorAnimation turn =
        IndicatorAnimation::keyframes(KeyPath::rotationZ, scale.keyTimes, numbers(turns));
    for (IndicatorAnimation* track : {&scale, &turn}) {
        track->duration = duration;
        // Three key times leave two segments, hence two curves; with no timing given, the tracks
        // keep what keyframes() set.
        if (segmentTiming) track->timingFunctions = perSegment(*segmentTiming, 2);
    }
    IndicatorAnimation group = IndicatorAnimation::group({scale, turn});
    group.duration = duration;
    return repeatForever(group);
}

}  // namespace morlane::indicator
