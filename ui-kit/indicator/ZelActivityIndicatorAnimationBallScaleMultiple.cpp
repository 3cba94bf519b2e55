/*
 * Builds a single growing and fading animation, then gives it to three equal discs stacked on the
 * layer's centre. The discs differ only in when they begin, so their growth overlaps as a train of
 * waves.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallScaleMultiple.h"

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationBallScaleMultiple::setUpAnimation(IndicatorLayer& layer,
                                                                    QSizeF size,
                                                                    const QColor& color) {
    const double offsets[] = {0, 0.2, 0.4};

    IndicatorAnimation scale = IndicatorAnimation::basic(KeyPath::scale, 0.0, 1.0);
    scale.duration = 1;
    // Opacity climbs to 1 in the first twentieth of the cycle, while the disc is still tiny, and
    // falls over the rest.
    IndicatorAnimation opacity =
        IndicatorAnimation::keyframes(KeyPath::opacity, {0, 0.05, 1}, numbers({0, 1, 0}));
    opacity.duration = 1;
    IndicatorAnimation animation = IndicatorAnimation::group({scale, opacity});
    animation.timingFunction = TimingFunction::linear();
    animation.duration = 1;
    animation = repeatForever(animation);

    for (int i = 0; i < 3; ++i) {
        IndicatorLayer disc = makeLayer(ZelActivityIndicatorShape::circle, size, color);
        // Invisible until its animation begins.
        disc.opacity = 0;
        placeAt(disc, centredOrigin(layer, size));
        // Set before attach, since the same object serves the next disc too.
        animation.beginTime = offsets[i];
        disc.attach(animation);
        layer.addSublayer(std::move(disc));
    }
}

}  // namespace morlane
