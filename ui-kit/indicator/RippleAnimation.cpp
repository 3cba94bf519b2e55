/*
 * Builds a group of two tracks, scale and opacity, that share one clock.
 */
#include "ui-kit/indicator/RippleAnimation.h"

#include "ui-kit/indicator/IndicatorLayout.h"

namespace morlane::indicator {

IndicatorAnimation rippleAnimation(double startScale, double duration) {
    const TimingFunction timing = TimingFunction::cubic(0.21f, 0.53f, 0.56f, 0.8f);
    IndicatorAnimation scale =
        IndicatorAnimation::keyframes(KeyPath::scale, {0, 0.7}, numbers({startScale, 1}));
    // Eases the whole cycle before the segment is looked up, whereas opacity below eases each of
    // its segments separately.
    scale.timingFunction = timing;
    scale.duration = duration;
    IndicatorAnimation opacity =
        IndicatorAnimation::keyframes(KeyPath::opacity, {0, 0.7, 1}, numbers({1, 0.7, 0}));
    opacity.timingFunctions = perSegment(timing, 2);
    opacity.duration = duration;
    IndicatorAnimation group = IndicatorAnimation::group({scale, opacity});
    group.duration = duration;
    // Repeating the group is enough, as its children's time restarts with every group cycle.
    return repeatForever(group);
}

}  // namespace morlane::indicator
