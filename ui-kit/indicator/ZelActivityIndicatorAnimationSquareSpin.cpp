/*
 * Draws one filled square that plays the flip animation shared with the triangle spinner. The
 * square is made, centred and animated before it is moved into the given layer, since the local is
 * spent afterwards.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationSquareSpin.h"

#include "ui-kit/indicator/FlipAnimation.h"
#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationSquareSpin::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                             const QColor& color) {
    IndicatorLayer square = makeLayer(ZelActivityIndicatorShape::rectangle, size, color);
    placeAt(square, centredOrigin(layer, size));
    square.attach(flipAnimation());
    layer.addSublayer(std::move(square));
}

}  // namespace morlane
