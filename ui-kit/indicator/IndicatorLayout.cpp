/*
 * Shared placement arithmetic and small builders: origins are worked out from a container's
 * bounds, and placeAt then moves a finished layer there.
 */
#include "ui-kit/indicator/IndicatorLayout.h"

#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane::indicator {

QPointF centredOrigin(const IndicatorLayer& container, QSizeF size) {
    const QRectF bounds = container.bounds();
    // A size larger than the container gives negative coordinates and overhangs equally on both
    // sides.
    return QPointF((bounds.width() - size.width()) / 2, (bounds.height() - size.height()) / 2);
}

IndicatorAnimation repeatForever(IndicatorAnimation animation) {
    animation.repeatCount = kRepeatForever;
    return animation;
}

IndicatorLayer ball(double side, const QColor& color) {
    return makeLayer(ZelActivityIndicatorShape::circle, QSizeF(side, side), color);
}

QPointF rowBallOrigin(const IndicatorLayer& container, QSizeF size, double side, double spacing,
                      int index) {
    const QRectF bounds = container.bounds();
    // The row is centred only if its balls and gaps add up to the width of `size`.
    const double x0 = (bounds.width() - size.width()) / 2;
    return QPointF(x0 + index * (side + spacing), (bounds.height() - side) / 2);
}

QPointF gridBallOrigin(const IndicatorLayer& container, QSizeF size, int index) {
    constexpr double spacing = 2;
    // Three balls and two gaps fill the width: 64 gives (64 - 4) / 3 = 20, so columns start 22
    // apart. Rows use the same step, so `size` should be square.
    const double side = (size.width() - 2 * spacing) / 3;
    const QPointF origin = centredOrigin(container, size);
    // Index 5 is row 1, column 2.
    const int row = index / 3, column = index % 3;
    return origin + QPointF(column * (side + spacing), row * (side + spacing));
}

std::vector<AnimationValue> numbers(std::initializer_list<double> values) {
    return std::vector<AnimationValue>(values.begin(), values.end());
}

void placeAt(IndicatorLayer& layer, QPointF origin) {
    layer.frame.moveTopLeft(origin);
}

}  // namespace morlane::indicator
