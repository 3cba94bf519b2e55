/*
 * Leaves the balls and their paths to addZigZagBalls; only the 0.7 and the false are chosen here.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallZigZag.h"

#include "ui-kit/indicator/ZigZagAnimation.h"

namespace morlane {

void ZelActivityIndicatorAnimationBallZigZag::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                             const QColor& color) {
    indicator::addZigZagBalls(layer, size, color, 0.7, false);
}

}  // namespace morlane
