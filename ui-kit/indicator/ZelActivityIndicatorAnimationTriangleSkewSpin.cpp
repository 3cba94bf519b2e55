/*
 * Draws one filled triangle that plays the same shared flip as the square spinner, so a change to
 * that animation alters both. The triangle is moved into the layer last, once its place and
 * animation are set.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationTriangleSkewSpin.h"

#include "ui-kit/indicator/FlipAnimation.h"
#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationTriangleSkewSpin::setUpAnimation(IndicatorLayer& layer,
                                                                   QSizeF size,
                                                                   const QColor& color) {
    IndicatorLayer triangle = makeLayer(ZelActivityIndicatorShape::triangle, size, color);
    placeAt(triangle, centredOrigin(layer, size));
    triangle.attach(flipAnimation());
    layer.addSublayer(std::move(triangle));
}

}  // namespace morlane
