/*
 * Moves two small squares round the edges of the size, shrinking to half and turning a quarter on
 * the way along each edge. cornerChase builds the cycle once from the distances to travel, and
 * set-up attaches it to both squares with different begin times, which keeps them at opposite
 * corners.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationCubeTransition.h"

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

namespace {

constexpr double kCubeTransitionDuration = 1.6;

// Scale, movement and turn share the same five key times, so the square is at full size at the
// corners where movement and turn pause, except that scale is 0.5 at the second and fourth key.
IndicatorAnimation cornerChase(double dx, double dy) {
    const std::vector<double> keyTimes{0, 0.25, 0.5, 0.75, 1};
    const auto timing = perSegment(TimingFunction::easeInEaseOut(), 4);
    IndicatorAnimation scale =
        IndicatorAnimation::keyframes(KeyPath::scale, keyTimes, numbers({1, 0.5, 1, 0.5, 1}));
    IndicatorAnimation move = IndicatorAnimation::keyframes(
        KeyPath::translation, keyTimes,
        {QPointF(0, 0), QPointF(dx, 0), QPointF(dx, dy), QPointF(0, dy), QPointF(0, 0)});
    // The last angle is a full turn, which looks the same as 0, so the repeat shows no jump.
    IndicatorAnimation turn = IndicatorAnimation::keyframes(
        KeyPath::rotationZ, keyTimes, numbers({0, -kHalfPi, -kPi, -kThreeHalvesPi, -kTwoPi}));
    for (IndicatorAnimation* track : {&scale, &move, &turn}) {
        track->timingFunctions = timing;
        track->duration = kCubeTransitionDuration;
    }
    IndicatorAnimation group = IndicatorAnimation::group({scale, move, turn});
    group.duration = kCubeTransitionDuration;
    return repeatForever(group);
}

}  // namespace

void ZelActivityIndicatorAnimationCubeTransition::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                                 const QColor& color) {
    const double side = size.width() / 5;
    // The square's own side is taken off so that it stays inside the size: 50 by 50 gives a side
    // of 10 and a travel of 40 each way.
    IndicatorAnimation animation = cornerChase(size.width() - side, size.height() - side);
    // The second square starts half a cycle ahead.
    const double offsets[] = {0, -kCubeTransitionDuration / 2};

    for (double offset : offsets) {
        IndicatorLayer square =
            makeLayer(ZelActivityIndicatorShape::rectangle, QSizeF(side, side), color);
        placeAt(square, centredOrigin(layer, size));
        // Starting at -0.8 of a 1.6 cycle puts the second square at (dx, dy) when the first is at
        // (0, 0).
        animation.beginTime = offset;
        square.attach(animation);
        layer.addSublayer(std::move(square));
    }
}

}  // namespace morlane
