/*
 * Leaves the layer as it was, with no sublayers or animations added.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBlank.h"

namespace morlane {

void ZelActivityIndicatorAnimationBlank::setUpAnimation(IndicatorLayer&, QSizeF, const QColor&) {}

}  // namespace morlane
