/*
 * Describes a sharper pulse from the middle as data for ScaledBars::addTo. Height sinks to 0.3 by
 * key time 0.8 and is back at 1 by 0.9, so the recovery is far quicker than the fall; the last
 * list is symmetrical about 0.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationLineScalePulseOutRapid.h"

#include "ui-kit/indicator/ScaledBars.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationLineScalePulseOutRapid::setUpAnimation(IndicatorLayer& layer,
                                                                         QSizeF size,
                                                                         const QColor& color) {
    const ScaledBars bars{9,
                          KeyPath::scaleY,
                          {0, 0.8, 0.9},
                          {1, 0.3, 1},
                          TimingFunction::cubic(0.11f, 0.49f, 0.38f, 0.78f),
                          {0.9},
                          {0.5, 0.25, 0, 0.25, 0.5}};
    bars.addTo(layer, size, color);
}

}  // namespace morlane
