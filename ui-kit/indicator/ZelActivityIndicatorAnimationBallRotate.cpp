/*
 * Places three balls in a container layer and attaches the shared spin group to the container, so
 * the row shrinks and turns as a unit.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallRotate.h"

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/SpinAnimation.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationBallRotate::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                             const QColor& color) {
    const double w = size.width(), h = size.height();
    const double side = w / 5;
    const double y = (h - side) / 2;
    // The negative control value makes the curve dip below 0 at first, a slight backward swing
    // before each half turn.
    const TimingFunction timing = TimingFunction::cubic(0.7f, -0.13f, 0.22f, 0.86f);

    IndicatorLayer left = ball(side, color);
    placeAt(left, QPointF(0, y));
    left.opacity = 0.8;
    IndicatorLayer right = ball(side, color);
    placeAt(right, QPointF(w - side, y));
    right.opacity = 0.8;
    IndicatorLayer centre = ball(side, color);
    placeAt(centre, QPointF((w - side) / 2, y));

    // Only the container moves: the balls turn about its centre.
    IndicatorLayer container;
    // Ball positions are relative to this frame; a width of 50 puts them at 0, 20 and 40, with the
    // middle ball on the centre.
    container.frame = QRectF(centredOrigin(layer, size), size);
    container.addSublayer(std::move(left));
    container.addSublayer(std::move(right));
    container.addSublayer(std::move(centre));
    container.attach(spinAnimation(1, {0, kPi, kTwoPi}, timing));
    layer.addSublayer(std::move(container));
}

}  // namespace morlane
