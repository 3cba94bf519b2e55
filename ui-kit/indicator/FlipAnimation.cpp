/*
 * Builds a looping keyframe track of perspective angles whose four steps take a quarter of the
 * cycle each.
 */
#include "ui-kit/indicator/FlipAnimation.h"

#include "ui-kit/indicator/IndicatorLayout.h"

namespace morlane::indicator {

IndicatorAnimation flipAnimation() {
    const double pi = kPi;
    IndicatorAnimation animation = repeatForever(IndicatorAnimation::keyframes(
        KeyPath::transform, {0, 0.25, 0.5, 0.75, 1},
        {PerspectiveAngles{0, 0}, PerspectiveAngles{pi, 0}, PerspectiveAngles{pi, pi},
         PerspectiveAngles{0, pi}, PerspectiveAngles{0, 0}}));
    // Five values make four segments, so four functions are needed; a segment without one would
    // run linearly.
    animation.timingFunctions = perSegment(TimingFunction::cubic(0.09f, 0.57f, 0.49f, 0.9f), 4);
    animation.duration = 3;
    return animation;
}

}  // namespace morlane::indicator
