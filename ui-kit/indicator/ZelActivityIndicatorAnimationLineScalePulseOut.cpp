/*
 * Describes the pulse as data for ScaledBars::addTo: a dip in height to 0.4 and back. The last
 * list is symmetrical, with 0 in the middle and 0.4 at both ends, so bars at equal distance from
 * the middle move together.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationLineScalePulseOut.h"

#include "ui-kit/indicator/ScaledBars.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationLineScalePulseOut::setUpAnimation(IndicatorLayer& layer,
                                                                    QSizeF size,
                                                                    const QColor& color) {
    const ScaledBars bars{9,
                          KeyPath::scaleY,
                          {0, 0.5, 1},
                          {1, 0.4, 1},
                          TimingFunction::cubic(0.85f, 0.25f, 0.37f, 0.85f),
                          {1},
                          {0.4, 0.2, 0, 0.2, 0.4}};
    bars.addTo(layer, size, color);
}

}  // namespace morlane
