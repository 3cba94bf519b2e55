/*
 * Lays out three balls in a row that shrink and fade together, using one looping group whose start
 * offset is changed for each ball before it is attached.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallBeat.h"

#include "ui-kit/indicator/IndicatorLayout.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationBallBeat::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                           const QColor& color) {
    constexpr double spacing = 2;
    constexpr double duration = 0.7;
    // Three balls and two gaps fill the width: 40 gives (40 - 4) / 3 = 12.
    const double side = (size.width() - 2 * spacing) / 3;
    // The outer pair beats together; the middle ball starts at once.
    const double offsets[] = {0.35, 0, 0.35};

    IndicatorAnimation scale =
        IndicatorAnimation::keyframes(KeyPath::scale, {0, 0.5, 1}, numbers({1, 0.75, 1}));
    scale.duration = duration;
    IndicatorAnimation opacity =
        IndicatorAnimation::keyframes(KeyPath::opacity, {0, 0.5, 1}, numbers({1, 0.2, 1}));
    opacity.duration = duration;
    IndicatorAnimation animation = IndicatorAnimation::group({scale, opacity});
    animation.timingFunction = TimingFunction::linear();
    animation.duration = duration;
    animation = repeatForever(animation);

    for (int i = 0; i < 3; ++i) {
        IndicatorLayer dot = ball(side, color);
        // An offset of 0.35 is half the 0.7 cycle, so the outer balls are smallest when the middle
        // one is back at full size.
        animation.beginTime = offsets[i];
        placeAt(dot, rowBallOrigin(layer, size, side, spacing, i));
        dot.attach(animation);
        layer.addSublayer(std::move(dot));
    }
}

}  // namespace morlane
