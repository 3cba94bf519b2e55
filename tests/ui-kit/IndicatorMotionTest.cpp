/*
 * Checks how the animated indicators move, by building each scene with indicatorScene and
 * evaluating it at chosen times. The moments are mostly key times or the middle of a run, where
 * positions, angles and scales can be worked out by hand. topLayers gives the states of the
 * scene's direct children, and sceneCentre or translationOf turns a state into a point to compare.
 * Where easing matters, the expected value comes from cubicByBisection.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/ui-kit/IndicatorTestSupport.h"

namespace morlane {
namespace {

using test::cubicByBisection;
using test::indicatorScene;
using test::sceneCentre;
using test::topLayers;
using Type = ZelActivityIndicatorType;

// About 1.5e-7 short of π, which is less than the 1e-6 or wider tolerances of the comparisons
// using it.
constexpr double kPi = 3.1415925;

QPointF translationOf(const LayerState& state) {
    // A scale or turn leaves the origin in place, so what moves it is the translation alone. The
    // state must carry a matrix, because it is dereferenced unchecked.
    return state.transform.matrix->map(QPointF(0, 0));
}

TEST(BallZigZag, TwoBallsCrossInMirrorImageThroughTheCentre) {
    const IndicatorLayer scene = indicatorScene(Type::ballZigZag, {50, 50}, {50, 50});
    const double d = 20;  // half the width less half a ball
    // Key time 0.33 of a 0.7 s run, when the first ball stands exactly on a key value and easing
    // has no effect.
    std::vector<LayerState> balls = topLayers(scene, 0.33 * 0.7);
    ASSERT_EQ(balls.size(), 2u);
    EXPECT_NEAR(translationOf(balls[0]).x(), -d, 1e-9) << "the first ball kept its own values";
    EXPECT_NEAR(translationOf(balls[0]).y(), -d, 1e-9);
    for (double seconds : {0.1, 0.3, 0.5, 0.65}) {
        balls = topLayers(scene, seconds);
        // Opposite offsets at the same moment mean that both balls meet the centre together. The
        // times lie in different segments, so the mirror has to hold between key values too.
        EXPECT_NEAR(translationOf(balls[0]).x(), -translationOf(balls[1]).x(), 1e-9) << seconds;
        EXPECT_NEAR(translationOf(balls[0]).y(), -translationOf(balls[1]).y(), 1e-9) << seconds;
    }
    EXPECT_EQ(balls[0].layer->frame, QRectF(20, 20, 10, 10));
}

TEST(BallZigZagDeflect, RunsEachPathForwardThenBack) {
    const IndicatorLayer scene = indicatorScene(Type::ballZigZagDeflect, {50, 50}, {50, 50});
    // The run takes 0.75 s and then plays backwards, so 0.375 and 1.125 lie equally far from the
    // turning point and must give the same place.
    const QPointF there = translationOf(topLayers(scene, 0.375).at(0));
    const QPointF back = translationOf(topLayers(scene, 1.125).at(0));
    EXPECT_NEAR(there.x(), back.x(), 1e-9);
    EXPECT_NEAR(there.y(), back.y(), 1e-9);
    // 0.375 s of 0.75 s is progress 0.5: between key times 0.33 and 0.66.
    const double fraction = (0.5 - 0.33) / 0.33;
    // The fraction is 0.17 / 0.33 ≈ 0.515, so x ≈ −20 + 20.61 = 0.61 while y rests at −20: the
    // ball is crossing level, at even speed.
    EXPECT_NEAR(there.x(), -20 + 40 * fraction, 1e-9);
    EXPECT_NEAR(there.y(), -20, 1e-9);
    EXPECT_NEAR(translationOf(topLayers(scene, 1.5).at(0)).x(), 0, 1e-9) << "home after 1.5 s";
}

TEST(BallTrianglePath, RingsVisitTheTrianglesCorners) {
    // Width 25, height 45: half steps dx = 10 across and dy = 20 up.
    const IndicatorLayer scene = indicatorScene(Type::ballTrianglePath, {25, 45}, {25, 45});
    std::vector<LayerState> rings = topLayers(scene, 0);
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_EQ(rings[0].layer->frame, QRectF(10, 0, 5, 5));
    EXPECT_EQ(rings[1].layer->frame, QRectF(0, 40, 5, 5));
    EXPECT_EQ(rings[2].layer->frame, QRectF(20, 40, 5, 5));
    rings = topLayers(scene, 0.66);  // key time 0.33 of 2 s
    // Each ring takes over another's starting place: (10, 0) + (10, 40) is where ring 3 began, (0,
    // 40) + (10, −40) is ring 1's start and (20, 40) + (−20, 0) is ring 2's.
    const QPointF expected[] = {{10, 40}, {10, -40}, {-20, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(translationOf(rings[i]).x(), expected[i].x(), 1e-9) << i;
        EXPECT_NEAR(translationOf(rings[i]).y(), expected[i].y(), 1e-9) << i;
    }
    // Ring 1 then reaches the top-left corner, where ring 2 started.
    const QPointF corner = sceneCentre(topLayers(scene, 1.32).at(0));
    EXPECT_NEAR(corner.x(), 2.5, 1e-9);
    EXPECT_NEAR(corner.y(), 42.5, 1e-9);
}

TEST(BallRotate, OnlyTheContainerTurnsAndShrinks) {
    // The bounds are larger than the size, so the centre to expect is 30 from the bounds and not
    // 25 from the size.
    const IndicatorLayer scene = indicatorScene(Type::ballRotate, {60, 60}, {50, 50});
    const std::vector<LayerState> states = evaluateScene(scene, 0.5);
    ASSERT_EQ(states.size(), 5u);  // root, container, three balls
    const LayerState& container = states[1];
    EXPECT_NEAR(container.transform.rotationZ, kPi, 1e-6);
    EXPECT_NEAR(container.transform.scaleX, 0.6, 1e-9);
    const double opacities[] = {0.8, 0.8, 1};
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_FALSE(states[i].layer->animation.has_value());
        // This is each ball's own opacity, not the product with its parents.
        EXPECT_EQ(states[i].opacity, opacities[i - 2]);
    }
    // The left ball, turned half round the centre and shrunk to 0.6.
    const QPointF left = sceneCentre(states[2]);
    // The ball began 20 left of the centre. Half a turn puts it on the right, and the container's
    // scale brings it in to 0.6 × 20 = 12, so x = 42.
    EXPECT_NEAR(left.x(), 30 + 0.6 * 20, 1e-5);
    EXPECT_NEAR(left.y(), 30, 1e-5);
}

TEST(BallRotateChase, BallsShareOnePathAndDifferInScaleAndCurve) {
    const IndicatorLayer scene = indicatorScene(Type::ballRotateChase, {50, 50}, {50, 50});
    std::vector<LayerState> balls = topLayers(scene, 0);
    ASSERT_EQ(balls.size(), 5u);
    // The start angle is 4.712389 degrees, not radians, so the balls begin just above the
    // right-hand point, near (44.93, 26.64).
    const double radius = 20, start = 4.712389 * std::numbers::pi / 180;
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(sceneCentre(balls[i]).x(), 25 + radius * std::cos(start), 1e-6) << i;
        EXPECT_NEAR(sceneCentre(balls[i]).y(), 25 + radius * std::sin(start), 1e-6) << i;
    }
    EXPECT_NEAR(balls[0].transform.scaleX, 1, 1e-7);
    EXPECT_NEAR(balls[4].transform.scaleX, 0.2, 1e-7);
    // Taken just before the 1.5 s run ends, when the first and last ball have swapped scales.
    balls = topLayers(scene, 1.5 - 1e-4);
    EXPECT_NEAR(balls[0].transform.scaleX, 0.2, 1e-6);
    EXPECT_NEAR(balls[4].transform.scaleX, 1, 1e-6);
    // Half-way in time, ball 0 is where its curve puts it on the 355.29° sweep.
    const double eased = cubicByBisection({0.5, 0.15f, 0.25, 1}, 0.5);
    // The sweep runs clockwise, so the eased share of it is subtracted from the start angle.
    const double angle = (4.712389 - 355.287611 * eased) * std::numbers::pi / 180;
    const QPointF half = sceneCentre(topLayers(scene, 0.75).at(0));
    EXPECT_NEAR(half.x(), 25 + radius * std::cos(angle), 1e-3);
    EXPECT_NEAR(half.y(), 25 + radius * std::sin(angle), 1e-3);
}

TEST(ClipRotations, ArcsTurnAndShrinkByTheirGroups) {
    const IndicatorLayer single = indicatorScene(Type::ballClipRotate, {50, 50}, {50, 50});
    LayerState ring = topLayers(single, 0.375).at(0);
    EXPECT_NEAR(ring.transform.rotationZ, kPi, 1e-6) << "the tracks take the group's 0.75 s";
    EXPECT_NEAR(ring.transform.scaleX, 0.6, 1e-9);

    const IndicatorLayer pulse = indicatorScene(Type::ballClipRotatePulse, {60, 60}, {50, 50});
    std::vector<LayerState> layers = topLayers(pulse, 0.3);
    ASSERT_EQ(layers.size(), 2u);
    // In a 60-wide container a core of 25 starts at (60 − 25) / 2 = 17.5. Being first in the list,
    // it is painted before the arcs.
    EXPECT_EQ(layers[0].layer->frame, QRectF(17.5, 17.5, 25, 25)) << "the core, below the arcs";
    EXPECT_NEAR(layers[0].transform.scaleX, 0.3, 1e-9);
    EXPECT_EQ(layers[1].layer->frame, QRectF(5, 5, 50, 50));
    layers = topLayers(pulse, 0.5);
    EXPECT_NEAR(layers[1].transform.rotationZ, kPi, 1e-6);

    const IndicatorLayer multiple =
        indicatorScene(Type::ballClipRotateMultiple, {50, 50}, {50, 50});
    const std::array<double, 4> easeInOut{0.42, 0, 0.58, 1};
    // 0.2 s is 0.4 of the first 0.5 s segment. This curve is symmetric and would agree with a
    // straight line at the segment's middle, so an off-centre moment is needed to show the easing.
    layers = topLayers(multiple, 0.2);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].layer->frame, QRectF(0, 0, 50, 50));
    EXPECT_EQ(layers[1].layer->frame, QRectF(12.5, 12.5, 25, 25));
    const double turned = kPi * cubicByBisection(easeInOut, 0.4);
    EXPECT_NEAR(layers[0].transform.rotationZ, turned, 1e-4);
    EXPECT_NEAR(layers[1].transform.rotationZ, -turned, 1e-4) << "the inner pair turns back";
    layers = topLayers(multiple, 0.5);
    EXPECT_NEAR(layers[0].transform.scaleX, 0.6, 1e-9);
    EXPECT_NEAR(layers[1].transform.scaleX, 0.6, 1e-9);
}

// The figure's four corners, in the container.
std::array<QPointF, 4> corners(const LayerState& state) {
    // The corners are listed round the rectangle, so index (i + 2) % 4 is the opposite one. The
    // spin test relies on this order.
    const QRectF box = state.layer->bounds();
    return {state.toScene.map(box.topLeft()), state.toScene.map(box.topRight()),
            state.toScene.map(box.bottomRight()), state.toScene.map(box.bottomLeft())};
}

TEST(SquareSpin, FlipsAboutBothAxesAndPassesEdgeOn) {
    const IndicatorLayer scene = indicatorScene(Type::squareSpin, {60, 60}, {40, 40});
    // At 1.5 s (key time 0.5) it is turned by π about both axes: each corner
    // lands on the opposite one.
    const auto flipped = corners(topLayers(scene, 1.5).at(0));
    const auto still = corners(topLayers(scene, 0).at(0));
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(flipped[i].x(), still[(i + 2) % 4].x(), 1e-5) << i;
        EXPECT_NEAR(flipped[i].y(), still[(i + 2) % 4].y(), 1e-5) << i;
    }
    // The x angle reaches π/2 where the first segment's curve reaches ½.
    const std::array<double, 4> curve{0.09f, 0.57f, 0.49f, 0.9f};
    double low = 0, high = 1;
    for (int i = 0; i < 60; ++i) {
        // Halves the interval until low is the progress at which the eased value reaches ½, which
        // works because the curve rises throughout. The first segment lasts 0.75 s, hence the
        // factor below.
        const double mid = (low + high) / 2;
        (cubicByBisection(curve, mid) < 0.5 ? low : high) = mid;
    }
    const auto edgeOn = corners(topLayers(scene, 0.75 * low).at(0));
    for (const QPointF& corner : edgeOn) EXPECT_NEAR(corner.y(), 30, 1e-3) << "a flat line";
    // Start and end of the cycle agree.
    const auto end = corners(topLayers(scene, 3 - 1e-9).at(0));
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(end[i].x(), still[i].x(), 1e-5);
}

TEST(TriangleSkewSpin, FlipsTheTriangleByTheSameTurns) {
    const IndicatorLayer scene = indicatorScene(Type::triangleSkewSpin, {60, 60}, {40, 40});
    const LayerState state = topLayers(scene, 0.75).at(0);  // key time 0.25: π about x
    // The tip (20, 10) of the triangle, below the centre, lands above it.
    const QPointF tip = state.toScene.map(QPointF(20, 10));
    // The tip sits in the middle of the 40-wide figure, on the axis of the centre, so the flip
    // must leave x at 30. It lies 10 below the centre and should come out about 10 above.
    EXPECT_NEAR(tip.x(), 30, 1e-5);
    EXPECT_GT(tip.y(), 30);
}

}  // namespace
}  // namespace morlane
