/*
 * Adds two concentric arc figures to the layer, the second half as wide as the first, and spins
 * them against each other with the same one-second cycle.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallClipRotateMultiple.h"

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/SpinAnimation.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

namespace {

void addSpinningShape(ZelActivityIndicatorShape shape, IndicatorLayer& layer, double side,
                      const QColor& color, bool reverse) {
    const QSizeF size(side, side);
    IndicatorLayer figure = makeLayer(shape, size, color);
    placeAt(figure, centredOrigin(layer, size));
    // The sign flips the angles to 0, -π, -2π, which reverses the turn yet still ends on a whole
    // one, so the loop closes smoothly.
    const double direction = reverse ? -1 : 1;
    figure.attach(spinAnimation(1, {0, direction * kPi, direction * kTwoPi},
                                TimingFunction::easeInEaseOut()));
    layer.addSublayer(std::move(figure));
}

}  // namespace

void ZelActivityIndicatorAnimationBallClipRotateMultiple::setUpAnimation(IndicatorLayer& layer,
                                                                         QSizeF size,
                                                                         const QColor& color) {
    addSpinningShape(ZelActivityIndicatorShape::ringTwoArcsHorizontal, layer, size.width(), color,
                     false);
    // Half the width keeps this figure inside the first: a width of 40 gives sides of 40 and 20.
    addSpinningShape(ZelActivityIndicatorShape::ringTwoArcsVertical, layer, size.width() / 2, color,
                     true);
}

}  // namespace morlane
