/*
 * Sends three small rings round the same triangle, top to bottom right to bottom left, each
 * starting at a different corner. One keyframe animation is reused: its timing is set once and its
 * values are filled in for each ring before it is attached.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallTrianglePath.h"

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationBallTrianglePath::setUpAnimation(IndicatorLayer& layer,
                                                                   QSizeF size,
                                                                   const QColor& color) {
    const double w = size.width(), h = size.height();
    const double side = w / 5;
    // Half and full steps between the triangle's corners.
    const double hx = w / 2 - side / 2, fx = 2 * hx;
    // With w = h = 50, side is 10, hx 20, fx 40 and fy 40.
    const double fy = 2 * (h / 2 - side / 2);
    const QPointF origin = centredOrigin(layer, size);

    // The corner is a place within size, but second and third are offsets from that corner. In the
    // 50 by 50 case the top ring sits at (20, 0), and its second offset (20, 40) takes it to (40,
    // 40).
    struct Ring {
        QPointF corner;
        QPointF second, third;
    };
    // Each ring starts at its corner and visits the other two.
    const Ring rings[] = {
        {{w / 2 - side / 2, 0}, {hx, fy}, {-hx, fy}},
        {{0, h - side}, {hx, -fy}, {fx, 0}},
        {{w - side, h - side}, {-fx, 0}, {-hx, -fy}},
    };

    IndicatorAnimation animation =
        repeatForever(IndicatorAnimation::keyframes(KeyPath::transform, {0, 0.33, 0.66, 1}, {}));
    // Four key times make three segments, so three curves.
    animation.timingFunctions = perSegment(TimingFunction::easeInEaseOut(), 3);
    animation.duration = 2;

    for (const Ring& ring : rings) {
        IndicatorLayer figure =
            makeLayer(ZelActivityIndicatorShape::ring, QSizeF(side, side), color);
        placeAt(figure, origin + ring.corner);
        // Ending on the starting offset lets the cycle repeat without a jump.
        animation.values = {QPointF(0, 0), ring.second, ring.third, QPointF(0, 0)};
        figure.attach(animation);
        layer.addSublayer(std::move(figure));
    }
}

}  // namespace morlane
