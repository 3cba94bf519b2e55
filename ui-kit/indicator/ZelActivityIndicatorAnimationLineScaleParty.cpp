/*
 * Describes the bars as data for ScaledBars::addTo. They scale in both directions, down to half
 * and back, and the last two lists hold four different values each, so the bars do not move in
 * step.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationLineScaleParty.h"

#include "ui-kit/indicator/ScaledBars.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationLineScaleParty::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                                 const QColor& color) {
    const ScaledBars bars{7,
                          KeyPath::scale,
                          {0, 0.5, 1},
                          {1, 0.5, 1},
                          TimingFunction::defaultCurve(),
                          {1.26, 0.43, 1.01, 0.73},
                          {0.77, 0.29, 0.28, 0.74}};
    bars.addTo(layer, size, color);
}

}  // namespace morlane
