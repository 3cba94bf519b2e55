/*
 * Arranges eight bars like spokes round a circle and dims them one after another. Each bar lies in
 * a square container: the container carries the position, the turn and the opacity animation,
 * while the bar inside only has to be centred.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationLineSpinFadeLoader.h"

#include <algorithm>
#include <cmath>

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

void ZelActivityIndicatorAnimationLineSpinFadeLoader::setUpAnimation(IndicatorLayer& layer,
                                                                     QSizeF size,
                                                                     const QColor& color) {
    constexpr double spacing = 2;
    const double lineWidth = (size.width() - 4 * spacing) / 5;
    const double lineHeight = (size.height() - 2 * spacing) / 3;
    // A square as large as the bar's longer side holds it at any quarter turn. A size of 40 by 40
    // gives a 6.4 by 12 bar, a box of 12 and a radius of 14.
    const double box = std::max(lineWidth, lineHeight);
    const double radius = size.width() / 2 - box / 2;
    const QPointF origin = centredOrigin(layer, size);

    IndicatorAnimation animation = repeatForever(
        IndicatorAnimation::keyframes(KeyPath::opacity, {0, 0.5, 1}, numbers({1, 0.3, 1})));
    animation.timingFunctions = perSegment(TimingFunction::easeInEaseOut(), 2);
    animation.duration = 1.2;

    for (int i = 0; i < 8; ++i) {
        const float angle = float(i) * kQuarterPi;
        // Each bar sits upright in a square box that turns it to face the centre.
        IndicatorLayer container;
        container.frame = QRectF(origin + QPointF(radius * (std::cos(double(angle)) + 1),
                                                  radius * (std::sin(double(angle)) + 1)),
                                 QSizeF(box, box));
        IndicatorLayer bar =
            makeLayer(ZelActivityIndicatorShape::line, QSizeF(lineWidth, lineHeight), color);
        // Centred in its box, here at (2.8, 0), so that turning the box's content about the middle
        // does not shift the bar.
        placeAt(bar, QPointF((box - lineWidth) / 2, (box - lineHeight) / 2));
        container.addSublayer(std::move(bar));
        // The extra quarter turn is needed because the bar starts upright: at angle 0 the box is
        // at the right, and the bar must lie flat to point at the centre.
        container.sublayerTransform.rotateRadians(double(angle + kHalfPi));
        // Delays run from 0.12 to 0.96, within one cycle of 1.2.
        animation.beginTime = 0.12 * (i + 1);
        container.attach(animation);
        layer.addSublayer(std::move(container));
    }
}

}  // namespace morlane
