/*
 * Draws one semicircle turning without end. It centres the shape in the given layer, attaches a
 * rotation of 0, half and one full turn at times 0, 0.5 and 1 over 0.6 seconds, then moves the
 * finished segment in.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationSemiCircleSpin.h"

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationSemiCircleSpin::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                                 const QColor& color) {
    IndicatorAnimation animation = repeatForever(
        IndicatorAnimation::keyframes(KeyPath::rotationZ, {0, 0.5, 1}, numbers({0, kPi, kTwoPi})));
    animation.duration = 0.6;

    IndicatorLayer segment = makeLayer(ZelActivityIndicatorShape::semicircle, size, color);
    // Placing needs the parent's geometry, so the layer's frame must be set before this method
    // runs.
    placeAt(segment, centredOrigin(layer, size));
    segment.attach(animation);
    layer.addSublayer(std::move(segment));
}

}  // namespace morlane
