/*
 * Checks where the ball indicators put their layers and how scale, opacity and position change
 * with time. Most tests build a scene once with indicatorScene, from a type, the container's size
 * and the indicator's size, then ask topLayers for its state at a moment in seconds; moments can
 * be sampled in any order. Expected values are worked out from begin times, cycle lengths and key
 * times, with cubicByBisection supplying the fraction where a curve eases the motion. In these
 * scenes y grows upward, so a positive translationY lifts a ball.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui-kit/IndicatorTestSupport.h"

namespace morlane {
namespace {

using test::cubicByBisection;
using test::indicatorScene;
using test::sceneCentre;
using test::topLayers;
using Type = ZelActivityIndicatorType;

TEST(BallPulse, ThreeBallsInARowShrinkInTurnAndAreWholeBeforeTheirBegin) {
    const IndicatorLayer scene = indicatorScene(Type::ballPulse, {60, 60}, {50, 50});
    std::vector<LayerState> balls = topLayers(scene, 0.1);
    ASSERT_EQ(balls.size(), 3u);
    // Three balls and two gaps of 2 fill the width of 50, so a side is (50 - 4) / 3, about 15.33.
    // The 5 in the frames below is the margin (60 - 50) / 2 of an indicator centred in its
    // container.
    const double side = 46.0 / 3;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(balls[i].layer->frame.x(), 5 + double(i) * (side + 2), 1e-9);
        EXPECT_NEAR(balls[i].layer->frame.y(), (60 - side) / 2, 1e-9);
        EXPECT_DOUBLE_EQ(balls[i].transform.scaleX, 1) << "not begun at 0.1 s";
    }
    // Ball 0 reaches key time 0.3 of its 0.75 s at 0.12 + 0.225 s.
    EXPECT_NEAR(topLayers(scene, 0.345).at(0).transform.scaleX, 0.3, 1e-9);
}

TEST(BallScaleMultiple, ABallIsInvisibleUntilItsOffsetThenGrowsAndFades) {
    const IndicatorLayer scene = indicatorScene(Type::ballScaleMultiple, {50, 50}, {50, 50});
    std::vector<LayerState> balls = topLayers(scene, 0.3);
    ASSERT_EQ(balls.size(), 3u);
    EXPECT_EQ(balls[2].opacity, 0) << "begins at 0.4 s";
    EXPECT_TRUE(balls[2].layer->fillColor.has_value()) << "filled discs";
    balls = topLayers(scene, 0.45);
    EXPECT_NEAR(balls[2].opacity, 1, 1e-9) << "fully visible 0.05 s in";
    EXPECT_NEAR(balls[2].transform.scaleX, 0.05, 1e-9);
    // Ball 0 has run since 0 s: it is fully opaque at 0.05 s and fades over the other 0.95 s, so
    // 0.4 s of fading leaves about 0.58.
    EXPECT_NEAR(balls[0].opacity, 1 - 0.4 / 0.95, 1e-9);
    EXPECT_NEAR(balls[0].transform.scaleX, 0.45, 1e-9);
}

TEST(BallGrids, BallsWithANegativeOffsetArePartWayThroughTheirCycleAtTheStart) {
    const std::array<double, 4> standard{0.25, 0.1, 0.25, 1};
    const IndicatorLayer pulse = indicatorScene(Type::ballGridPulse, {50, 50}, {50, 50});
    std::vector<LayerState> balls = topLayers(pulse, 0);
    ASSERT_EQ(balls.size(), 9u);
    // Ball 0: 0.06 s into a 0.72 s cycle, in the first half.
    const double eased = cubicByBisection(standard, 0.06 / 0.72 / 0.5);
    EXPECT_NEAR(balls[0].transform.scaleX, 1 - 0.5 * eased, 1e-4);
    EXPECT_NEAR(balls[0].opacity, 1 - 0.3 * eased, 1e-4);
    EXPECT_EQ(balls[1].transform.scaleX, 1) << "begins at 0.25 s";
    // Ball 4 in the middle of the grid.
    const double side = 46.0 / 3;
    EXPECT_NEAR(balls[4].layer->frame.x(), side + 2, 1e-9);
    EXPECT_NEAR(balls[4].layer->frame.y(), side + 2, 1e-9);
    EXPECT_NEAR(balls[8].layer->frame.y(), 2 * (side + 2), 1e-9) << "row by row from the bottom";

    const IndicatorLayer beat = indicatorScene(Type::ballGridBeat, {50, 50}, {50, 50});
    balls = topLayers(beat, 0);
    // Cycle and offset differ from ball to ball: ball 5 is 0.15 s into 0.94 s, while ball 6 is
    // 0.12 s into 1.2 s, which is 0.2 of its first half.
    EXPECT_NEAR(balls[5].opacity, 1 - 0.3 * cubicByBisection(standard, 0.15 / 0.94 / 0.5), 1e-4);
    EXPECT_NEAR(balls[6].opacity, 1 - 0.3 * cubicByBisection(standard, 0.12 / 1.2 / 0.5), 1e-4);
    EXPECT_EQ(balls[7].opacity, 1) << "begins at 0.01 s";
}

TEST(BallSpinFadeLoader, EightBallsRoundTheCentreWholeUntilTheirTurn) {
    const IndicatorLayer scene = indicatorScene(Type::ballSpinFadeLoader, {60, 60}, {50, 50});
    const std::vector<LayerState> balls = topLayers(scene, 0.1);
    ASSERT_EQ(balls.size(), 8u);
    // The side is 11.6 and the radius 19.2, so the balls' outer edges touch a circle of radius 25.
    // Ball 2, a right angle round from ball 0, is centred at (30, 49.2).
    const double side = 58.0 / 5, radius = 25 - side / 2;
    for (std::size_t i = 0; i < 8; ++i) {
        const double angle = double(i) * std::numbers::pi / 4;
        const QPointF centre = sceneCentre(balls[i]);
        EXPECT_NEAR(centre.x(), 30 + radius * std::cos(angle), 1e-5) << i;
        EXPECT_NEAR(centre.y(), 30 + radius * std::sin(angle), 1e-5) << i;
        if (i > 0) {
            EXPECT_EQ(balls[i].transform.scaleX, 1) << i;
            EXPECT_EQ(balls[i].opacity, 1) << i;
        }
    }
    EXPECT_NEAR(topLayers(scene, 0.5 + 0.36).at(3).opacity, 0.3, 1e-9) << "half-way, ball 3";
}

TEST(BallRows, RiseBeatAndSyncMoveTheirBallsAsTheirPatternsSay) {
    // BallPulseRise: even balls go down while odd ones go up, and all are back
    // at the end of each second.
    const IndicatorLayer rise = indicatorScene(Type::ballPulseRise, {50, 50}, {50, 50});
    std::vector<LayerState> balls = topLayers(rise, 0.2);
    ASSERT_EQ(balls.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        if (i % 2 == 0) {
            EXPECT_LT(balls[i].transform.translationY, 0) << i;
        } else {
            EXPECT_GT(balls[i].transform.translationY, 0) << i;
        }
        EXPECT_NEAR(topLayers(rise, 1.0).at(i).transform.translationY, 0, 1e-12) << i;
    }
    EXPECT_NEAR(topLayers(rise, 0.5).at(0).transform.scaleX, 0.4, 1e-9);
    EXPECT_NEAR(topLayers(rise, 0.5).at(1).transform.scaleX, 1.1, 1e-9);
    EXPECT_NEAR(topLayers(rise, 0.75).at(1).transform.translationY, -25, 1e-9);

    // BallBeat: the outer pair together, the middle ball from the start.
    const IndicatorLayer beat = indicatorScene(Type::ballBeat, {50, 50}, {50, 50});
    for (double seconds : {0.2, 0.5, 0.8, 1.3}) {
        balls = topLayers(beat, seconds);
        EXPECT_EQ(balls[0].opacity, balls[2].opacity) << seconds;
        EXPECT_EQ(balls[0].transform.scaleX, balls[2].transform.scaleX) << seconds;
    }
    // This is half of the 0.7 s cycle for the middle ball, while the outer pair still shows full
    // opacity.
    balls = topLayers(beat, 0.35);
    EXPECT_NEAR(balls[1].transform.scaleX, 0.75, 1e-9);
    EXPECT_NEAR(balls[1].opacity, 0.2, 1e-9);
    EXPECT_EQ(balls[0].opacity, 1);

    // BallPulseSync: up by a quarter of the free height at key time 0.33.
    const IndicatorLayer sync = indicatorScene(Type::ballPulseSync, {50, 50}, {50, 50});
    // The free height is 50 - 15.33, about 34.67, and a quarter of it is 8.67. Ball 0 begins at
    // 0.07 s and is up by that much 0.198 s later; ball 1 begins at 0.14 s and is down by it at
    // key time 0.66.
    const double side = 46.0 / 3, lift = (25 - side / 2) / 2;
    EXPECT_NEAR(topLayers(sync, 0.07 + 0.33 * 0.6).at(0).transform.translationY, lift, 1e-9);
    EXPECT_NEAR(topLayers(sync, 0.14 + 0.66 * 0.6).at(1).transform.translationY, -lift, 1e-9);
}

TEST(BallScales, SingleFiguresGrowAndFadeByTheirCurves) {
    const IndicatorLayer scale = indicatorScene(Type::ballScale, {60, 60}, {50, 50});
    LayerState ball = topLayers(scale, 0.5).at(0);
    EXPECT_EQ(ball.layer->frame, QRectF(5, 5, 50, 50));
    EXPECT_NEAR(ball.transform.scaleX, 0.5, 1e-4) << "ease-in-ease-out is even at its middle";
    EXPECT_NEAR(ball.opacity, 0.5, 1e-4);
    const std::array<double, 4> easeInOut{0.42, 0, 0.58, 1};
    ball = topLayers(scale, 0.2).at(0);
    EXPECT_NEAR(ball.transform.scaleX, cubicByBisection(easeInOut, 0.2), 1e-4);

    const std::array<double, 4> ripple{0.21f, 0.53f, 0.56f, 0.8f};
    const IndicatorLayer single = indicatorScene(Type::ballScaleRipple, {50, 50}, {50, 50});
    ball = topLayers(single, 0.35).at(0);
    // The scale's one function maps the whole cycle; the opacity's each segment.
    EXPECT_NEAR(ball.transform.scaleX, 0.1 + 0.9 * cubicByBisection(ripple, 0.35) / 0.7, 1e-4);
    // The opacity goes from 1 to 0.7 over the first 0.7 of the cycle, so 0.35 is half of that
    // segment and the curve is read at 0.5, not at 0.35 as for the scale. At 0.85 the second
    // segment, from 0.7 to 0, is half done as well.
    EXPECT_NEAR(ball.opacity, 1 - 0.3 * cubicByBisection(ripple, 0.5), 1e-4);
    ball = topLayers(single, 0.85).at(0);
    EXPECT_NEAR(ball.transform.scaleX, 1, 1e-12) << "past key time 0.7 the last value holds";
    EXPECT_NEAR(ball.opacity, 0.7 - 0.7 * cubicByBisection(ripple, 0.5), 1e-4);
    EXPECT_FALSE(ball.layer->fillColor.has_value()) << "an outline";

    const IndicatorLayer multiple =
        indicatorScene(Type::ballScaleRippleMultiple, {50, 50}, {50, 50});
    const std::vector<LayerState> rings = topLayers(multiple, 0.1);
    ASSERT_EQ(rings.size(), 3u);
    for (const LayerState& ring : rings) {
        EXPECT_EQ(ring.layer->frame, QRectF(0, 0, 50, 50)) << "full-size outlines";
        EXPECT_FALSE(ring.layer->fillColor.has_value());
        EXPECT_EQ(ring.layer->lineWidth, 2);
    }
    EXPECT_EQ(rings[1].transform.scaleX, 1) << "not begun: its own size";
    // The scale jumps here: before its begin a ring keeps the layer's own scale of 1, and at 0.2 s
    // the animation's first value takes over.
    EXPECT_NEAR(topLayers(multiple, 0.2).at(1).transform.scaleX, 0, 1e-12) << "starts from 0";
}

TEST(BallAnimations, SettingUpTwiceAddsASecondIndependentSetAndTinySizesAreUsedAsGiven) {
    IndicatorLayer scene;
    scene.frame = QRectF(0, 0, 50, 50);
    createAnimation(Type::ballPulse)->setUpAnimation(scene, {50, 50}, Qt::black);
    createAnimation(Type::ballPulse)->setUpAnimation(scene, {50, 50}, Qt::black);
    // setUpAnimation appends to the scene and leaves what is there, giving 3 + 3 layers; a caller
    // who wants a single set must start from an empty scene.
    EXPECT_EQ(scene.sublayers.size(), 6u);

    const IndicatorLayer tiny = indicatorScene(Type::ballGridBeat, {50, 50}, {4, 4});
    ASSERT_EQ(tiny.sublayers.size(), 9u) << "no check: the layers are still added";
    // The two gaps of 2 use up the whole width: (4 - 4) / 3 is 0.
    EXPECT_EQ(tiny.sublayers[0].frame.width(), 0);
}

}  // namespace
}  // namespace morlane
