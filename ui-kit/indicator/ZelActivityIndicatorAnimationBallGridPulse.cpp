/*
 * Fills a 3 × 3 grid with balls that shrink and fade, reusing one looping group whose duration and
 * start offset are rewritten from the tables for each ball.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallGridPulse.h"

#include "ui-kit/indicator/IndicatorLayout.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationBallGridPulse::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                                const QColor& color) {
    const double side = (size.width() - 4) / 3;
    const double durations[] = {0.72, 1.02, 1.28, 1.42, 1.45, 1.18, 0.87, 1.45, 1.06};
    const double offsets[] = {-0.06, 0.25, -0.17, 0.48, 0.31, 0.03, 0.46, 0.78, 0.45};
    // One curve for each half of the cycle, given to both tracks so that size and opacity move in
    // step.
    const auto timing = perSegment(TimingFunction::defaultCurve(), 2);

    // The children take the group's duration, set per ball.
    IndicatorAnimation scale =
        IndicatorAnimation::keyframes(KeyPath::scale, {0, 0.5, 1}, numbers({1, 0.5, 1}));
    scale.timingFunctions = timing;
    IndicatorAnimation opacity =
        IndicatorAnimation::keyframes(KeyPath::opacity, {0, 0.5, 1}, numbers({1, 0.7, 1}));
    opacity.timingFunctions = timing;
    IndicatorAnimation animation = repeatForever(IndicatorAnimation::group({scale, opacity}));

    for (int k = 0; k < 9; ++k) {
        IndicatorLayer dot = ball(side, color);
        placeAt(dot, gridBallOrigin(layer, size, k));
        // Changing only the group keeps a ball's two tracks together. Balls 4 and 7 share a period
        // of 1.45 seconds, but their offsets of 0.31 and 0.78 keep them out of phase.
        animation.duration = durations[k];
        animation.beginTime = offsets[k];
        dot.attach(animation);
        layer.addSublayer(std::move(dot));
    }
}

}  // namespace morlane
