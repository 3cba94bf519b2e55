/*
 * Adds two balls to a layer, both starting at its centre and moving on mirrored paths. One
 * animation object serves both: it is attached to the first ball, given negated offsets, then
 * attached to the second.
 */
#include "ui-kit/indicator/ZigZagAnimation.h"

#include "ui-kit/indicator/IndicatorLayout.h"

namespace morlane::indicator {

void addZigZagBalls(IndicatorLayer& layer, QSizeF size, const QColor& color, double duration,
                    bool autoreverses) {
    const double side = size.width() / 5;
    // The offsets carry a ball just to the edge of the box: a 50 by 50 size gives side 10 and dx =
    // 25 - 5 = 20.
    const double dx = size.width() / 2 - side / 2;
    const double dy = size.height() / 2 - side / 2;

    IndicatorAnimation animation = repeatForever(IndicatorAnimation::keyframes(
        KeyPath::transform, {0, 0.33, 0.66, 1},
        {QPointF(0, 0), QPointF(-dx, -dy), QPointF(dx, -dy), QPointF(0, 0)}));
    animation.timingFunction = TimingFunction::linear();
    animation.duration = duration;
    animation.autoreverses = autoreverses;

    IndicatorLayer first = ball(side, color);
    placeAt(first, centredOrigin(layer, QSizeF(side, side)));
    first.attach(animation);
    layer.addSublayer(first);

    // The second ball gets the mirror image; the first keeps its copy.
    animation.values = {QPointF(0, 0), QPointF(dx, dy), QPointF(-dx, dy), QPointF(0, 0)};
    IndicatorLayer second = ball(side, color);
    placeAt(second, centredOrigin(layer, QSizeF(side, side)));
    second.attach(animation);
    layer.addSublayer(std::move(second));
}

}  // namespace morlane::indicator
