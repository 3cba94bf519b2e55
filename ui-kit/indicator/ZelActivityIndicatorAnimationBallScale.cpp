/*
 * Shows one disc that swells from nothing to the full size while it fades from opaque to clear,
 * over and over. Scale and opacity are two tracks in one group, and the disc is centred on the
 * layer.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallScale.h"

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationBallScale::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                            const QColor& color) {
    IndicatorAnimation scale = IndicatorAnimation::basic(KeyPath::scale, 0.0, 1.0);
    scale.duration = 1;
    IndicatorAnimation opacity = IndicatorAnimation::basic(KeyPath::opacity, 1.0, 0.0);
    opacity.duration = 1;
    IndicatorAnimation animation = IndicatorAnimation::group({scale, opacity});
    animation.timingFunction = TimingFunction::easeInEaseOut();
    animation.duration = 1;

    IndicatorLayer disc = makeLayer(ZelActivityIndicatorShape::circle, size, color);
    placeAt(disc, centredOrigin(layer, size));
    // Repeating the group, not its tracks, restarts both at the same moment.
    disc.attach(repeatForever(animation));
    layer.addSublayer(std::move(disc));
}

}  // namespace morlane
