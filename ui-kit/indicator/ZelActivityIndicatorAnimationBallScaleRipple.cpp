/*
 * Makes one ring of the full size, centred on the layer, and takes its whole motion from the
 * rippleAnimation helper. Only the ring's size, place and the two numbers passed to the helper are
 * settled here.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallScaleRipple.h"

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/RippleAnimation.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationBallScaleRipple::setUpAnimation(IndicatorLayer& layer,
                                                                  QSizeF size,
                                                                  const QColor& color) {
    IndicatorLayer ring = makeLayer(ZelActivityIndicatorShape::ring, size, color);
    placeAt(ring, centredOrigin(layer, size));
    ring.attach(rippleAnimation(0.1, 1));
    layer.addSublayer(std::move(ring));
}

}  // namespace morlane
