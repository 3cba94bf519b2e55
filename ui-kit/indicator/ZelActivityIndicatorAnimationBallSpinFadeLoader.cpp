/*
 * Lays eight balls round a circle, starting at the right, and gives them one shared cycle that
 * shrinks and dims a ball up to halfway and then restores it. Staggered starts make the dip travel
 * round the circle.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallSpinFadeLoader.h"

#include <cmath>

#include "ui-kit/indicator/IndicatorLayout.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationBallSpinFadeLoader::setUpAnimation(IndicatorLayer& layer,
                                                                     QSizeF size,
                                                                     const QColor& color) {
    constexpr double spacing = -2;
    // The negative spacing makes the balls larger than a fifth of the width: a width of 40 gives
    // (40 + 8) / 5 = 9.6.
    const double side = (size.width() - 4 * spacing) / 5;
    const QPointF origin = centredOrigin(layer, size);
    const double radius = size.width() / 2 - side / 2;

    IndicatorAnimation scale =
        IndicatorAnimation::keyframes(KeyPath::scale, {0, 0.5, 1}, numbers({1, 0.4, 1}));
    scale.duration = 1;
    IndicatorAnimation opacity =
        IndicatorAnimation::keyframes(KeyPath::opacity, {0, 0.5, 1}, numbers({1, 0.3, 1}));
    opacity.duration = 1;
    IndicatorAnimation animation = IndicatorAnimation::group({scale, opacity});
    animation.timingFunction = TimingFunction::linear();
    animation.duration = 1;
    animation = repeatForever(animation);

    for (int i = 0; i < 8; ++i) {
        const double angle = float(i) * kQuarterPi;
        IndicatorLayer dot = ball(side, color);
        // Adding 1 to the cosine and sine moves the ball's corner from the range -radius..radius
        // to 0..2 * radius, and 2 * radius is width - side.
        placeAt(dot,
                origin + QPointF(radius * (std::cos(angle) + 1), radius * (std::sin(angle) + 1)));
        animation.beginTime = 0.12 * i;
        dot.attach(animation);
        layer.addSublayer(std::move(dot));
    }
}

}  // namespace morlane
