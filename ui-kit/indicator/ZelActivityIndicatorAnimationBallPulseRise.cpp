/*
 * Moves five balls in a row vertically while scaling them. Two looping groups are built once, with
 * opposite first moves, and handed out by the parity of the ball's index.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallPulseRise.h"

#include "ui-kit/indicator/IndicatorLayout.h"

namespace morlane {

using namespace indicator;

namespace {

constexpr double kBallPulseRiseDuration = 1;

// The ball travels to firstMove at a quarter of the cycle, to the opposite offset at three
// quarters, then back to its resting place.
IndicatorAnimation riseGroup(std::initializer_list<double> scales, double firstMove,
                             const TimingFunction& timing) {
    IndicatorAnimation scale =
        IndicatorAnimation::keyframes(KeyPath::scale, {0, 0.5, 1}, numbers(scales));
    scale.timingFunctions = perSegment(timing, 2);
    scale.duration = kBallPulseRiseDuration;
    IndicatorAnimation move = IndicatorAnimation::keyframes(
        KeyPath::translationY, {0, 0.25, 0.75, 1}, numbers({0, firstMove, -firstMove, 0}));
    // Four key times make three segments here, against two for the scale track, so the curve
    // counts differ.
    move.timingFunctions = perSegment(timing, 3);
    move.duration = kBallPulseRiseDuration;
    IndicatorAnimation group = IndicatorAnimation::group({scale, move});
    group.duration = kBallPulseRiseDuration;
    return repeatForever(group);
}

}  // namespace

void ZelActivityIndicatorAnimationBallPulseRise::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                                const QColor& color) {
    constexpr double spacing = 2;
    // Five balls and four gaps fill the width: 48 gives (48 - 8) / 5 = 8.
    const double side = (size.width() - 4 * spacing) / 5;
    const double deltaY = size.height() / 2;
    const TimingFunction timing = TimingFunction::cubic(0.15f, 0.46f, 0.9f, 0.6f);
    // Even balls go down first while odd ones go up; none is staggered.
    const IndicatorAnimation even = riseGroup({1.1, 0.4, 1}, -deltaY, timing);
    const IndicatorAnimation odd = riseGroup({0.4, 1.1, 0.75}, deltaY, timing);

    for (int i = 0; i < 5; ++i) {
        IndicatorLayer dot = ball(side, color);
        placeAt(dot, rowBallOrigin(layer, size, side, spacing, i));
        // Balls 0, 2 and 4 take one group, 1 and 3 the other, so neighbours move in opposite
        // directions.
        dot.attach(i % 2 == 0 ? even : odd);
        layer.addSublayer(std::move(dot));
    }
}

}  // namespace morlane
