/*
 * Sends a shrinking pulse along a row of three balls by attaching one scale animation with start
 * offsets 0.12 seconds apart.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallPulse.h"

#include "ui-kit/indicator/IndicatorLayout.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationBallPulse::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                            const QColor& color) {
    constexpr double spacing = 2;
    const double side = (size.width() - 2 * spacing) / 3;
    const double offsets[] = {0.12, 0.24, 0.36};

    IndicatorAnimation animation =
        IndicatorAnimation::keyframes(KeyPath::scale, {0, 0.3, 1}, numbers({1, 0.3, 1}));
    // The last control value, 1.08, lifts the curve slightly above 1 near its end, so each segment
    // overshoots its target a little before settling.
    animation.timingFunctions = perSegment(TimingFunction::cubic(0.2f, 0.68f, 0.18f, 1.08f), 2);
    animation.duration = 0.75;
    animation = repeatForever(animation);

    for (int i = 0; i < 3; ++i) {
        IndicatorLayer dot = ball(side, color);
        animation.beginTime = offsets[i];
        placeAt(dot, rowBallOrigin(layer, size, side, spacing, i));
        dot.attach(animation);
        layer.addSublayer(std::move(dot));
    }
}

}  // namespace morlane
