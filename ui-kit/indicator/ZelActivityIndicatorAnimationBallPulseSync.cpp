/*
 * Makes a row of three balls bob in a wave: one vertical animation is attached to each, starting
 * 0.07 seconds later from ball to ball.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallPulseSync.h"

#include "ui-kit/indicator/IndicatorLayout.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationBallPulseSync::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                                const QColor& color) {
    constexpr double spacing = 2;
    const double side = (size.width() - 2 * spacing) / 3;
    // Half the room between a vertically centred ball and the edge: a 40 × 40 size gives a side of
    // 12 and a swing of 7 each way.
    const double deltaY = (size.height() / 2 - side / 2) / 2;
    const double offsets[] = {0.07, 0.14, 0.21};

    IndicatorAnimation animation = IndicatorAnimation::keyframes(
        KeyPath::translationY, {0, 0.33, 0.66, 1}, numbers({0, deltaY, -deltaY, 0}));
    animation.timingFunctions = perSegment(TimingFunction::easeInEaseOut(), 3);
    animation.duration = 0.6;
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
