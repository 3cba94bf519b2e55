/*
 * Describes the wave as data and leaves building the bars to ScaledBars::addTo. The bars shrink in
 * height to 0.4 and recover, and the last list rises by an even 0.1 from bar to bar.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationLineScale.h"

#include "ui-kit/indicator/ScaledBars.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationLineScale::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                            const QColor& color) {
    const ScaledBars bars{9,
                          KeyPath::scaleY,
                          {0, 0.5, 1},
                          {1, 0.4, 1},
                          TimingFunction::cubic(0.2f, 0.68f, 0.18f, 1.08f),
                          {1},
                          {0.1, 0.2, 0.3, 0.4, 0.5}};
    bars.addTo(layer, size, color);
}

}  // namespace morlane
