/*
 * Calls the same addZigZagBalls helper as the plain zig-zag; passing 0.75 and true, not 0.7 and
 * false, is all that sets it apart.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallZigZagDeflect.h"

#include "ui-kit/indicator/ZigZagAnimation.h"

namespace morlane {

void ZelActivityIndicatorAnimationBallZigZagDeflect::setUpAnimation(IndicatorLayer& layer,
                                                                    QSizeF size,
                                                                    const QColor& color) {
    indicator::addZigZagBalls(layer, size, color, 0.75, true);
}

}  // namespace morlane
