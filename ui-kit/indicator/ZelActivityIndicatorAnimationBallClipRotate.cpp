/*
 * Centres one ring in the layer and attaches the shared spin group, with its overall timing and
 * duration replaced here.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallClipRotate.h"

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/SpinAnimation.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationBallClipRotate::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                                 const QColor& color) {
    // The tracks have no duration of their own: they take the group's.
    IndicatorAnimation animation = spinAnimation(0, {0, kPi, kTwoPi}, std::nullopt);
    animation.timingFunction = TimingFunction::linear();
    // Replaces the zero passed to spinAnimation(), so a cycle lasts 0.75 seconds; ending on a full
    // turn lets it repeat without a jump.
    animation.duration = 0.75;

    IndicatorLayer ring = makeLayer(ZelActivityIndicatorShape::ringThreeQuarter, size, color);
    placeAt(ring, centredOrigin(layer, size));
    ring.attach(animation);
    layer.addSublayer(std::move(ring));
}

}  // namespace morlane
