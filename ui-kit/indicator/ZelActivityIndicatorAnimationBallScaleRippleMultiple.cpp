/*
 * Puts three rings of the same size on the layer's centre and gives them the same rippleAnimation,
 * begun at 0, 0.2 and 0.4 so that the waves follow one another.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallScaleRippleMultiple.h"

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/RippleAnimation.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationBallScaleRippleMultiple::setUpAnimation(IndicatorLayer& layer,
                                                                          QSizeF size,
                                                                          const QColor& color) {
    const double offsets[] = {0, 0.2, 0.4};
    IndicatorAnimation animation = rippleAnimation(0, 1.25);

    for (int i = 0; i < 3; ++i) {
        IndicatorLayer ring = makeLayer(ZelActivityIndicatorShape::ring, size, color);
        placeAt(ring, centredOrigin(layer, size));
        // The shared animation gets its delay just before attach; nothing else differs between the
        // rings.
        animation.beginTime = offsets[i];
        ring.attach(animation);
        layer.addSublayer(std::move(ring));
    }
}

}  // namespace morlane
