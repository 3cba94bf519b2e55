/*
 * Fills a 3 × 3 grid with fading balls, all driven by one opacity animation that is given a new
 * duration and start offset before each attach.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallGridBeat.h"

#include "ui-kit/indicator/IndicatorLayout.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationBallGridBeat::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                               const QColor& color) {
    // Leaves 4 units of the width for gaps: 40 gives balls of 12.
    const double side = (size.width() - 4) / 3;
    const double durations[] = {0.96, 0.93, 1.19, 1.13, 1.34, 0.94, 1.2, 0.82, 1.19};
    const double offsets[] = {0.36, 0.4, 0.68, 0.41, 0.71, -0.15, -0.12, 0.01, 0.32};

    IndicatorAnimation animation = repeatForever(
        IndicatorAnimation::keyframes(KeyPath::opacity, {0, 0.5, 1}, numbers({1, 0.7, 1})));
    animation.timingFunctions = perSegment(TimingFunction::defaultCurve(), 2);

    for (int k = 0; k < 9; ++k) {
        IndicatorLayer dot = ball(side, color);
        placeAt(dot, gridBallOrigin(layer, size, k));
        // Unequal periods keep the pattern shifting; balls 2 and 8 share 1.19 seconds but have
        // different offsets.
        animation.duration = durations[k];
        animation.beginTime = offsets[k];
        dot.attach(animation);
        layer.addSublayer(std::move(dot));
    }
}

}  // namespace morlane
