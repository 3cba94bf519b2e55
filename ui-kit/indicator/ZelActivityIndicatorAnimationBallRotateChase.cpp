#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallRotateChase.h"

#include "ui-kit/indicator/IndicatorLayout.h"

namespace morlane {

using namespace indicator;

namespace {

constexpr double kBallRotateChaseDuration = 1.5;

// Ball f of the chase: later balls start smaller, end larger and set off
// later along the same path (their timing curve starts flatter).
IndicatorAnimation chaseGroup(float fraction, QPointF centre, double span) {
    IndicatorAnimation scale = repeatForever(
        IndicatorAnimation::basic(KeyPath::scale, double(1 - fraction), double(0.2f + fraction)));
    scale.duration = kBallRotateChaseDuration;
    // The arc's angles are the numbers 1.5π and 3π taken as degrees: a
    // clockwise sweep of 355.29° from 4.71°, with a small jump at each repeat.
    const IndicatorArc path{centre, span / 2, kThreeHalvesPi, 2 * kThreeHalvesPi, true};
    IndicatorAnimation position = repeatForever(IndicatorAnimation::alongArc(path));
    position.duration = kBallRotateChaseDuration;
    IndicatorAnimation group = IndicatorAnimation::group({scale, position});
    group.timingFunction = TimingFunction::cubic(0.5f, 0.15f + fraction, 0.25f, 1.0f);
    group.duration = kBallRotateChaseDuration;
    return repeatForever(group);
}

}  // namespace

void ZelActivityIndicatorAnimationBallRotateChase::setUpAnimation(IndicatorLayer& layer,
                                                                  QSizeF size,
                                                                  const QColor& color) {
    const double side = size.width() / 5;
    const double span = size.width() - side;
    const QPointF centre = layer.bounds().center();

    for (int i = 0; i < 5; ++i) {
        IndicatorLayer dot = ball(side, color);
        dot.attach(chaseGroup(float(i) / 5.0f, centre, span));
        layer.addSublayer(std::move(dot));
    }
}

}  // namespace morlane
