#include <gtest/gtest.h>

#include "tests/ui-kit/IndicatorTestSupport.h"
#include "ui-kit/indicator/TimingFunction.h"

namespace morlane {
namespace {

using test::cubicByBisection;
using test::indicatorScene;
using test::topLayers;
using Type = ZelActivityIndicatorType;

TEST(LineScale, FiveBarsOfANinthOfTheWidthOneBarApartCentredInTheContainer) {
    const IndicatorLayer scene = indicatorScene(Type::lineScale, {100, 100}, {90, 90});
    const std::vector<LayerState> bars = topLayers(scene, 0);
    ASSERT_EQ(bars.size(), 5u);
    const double xs[] = {5, 25, 45, 65, 85};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(bars[i].layer->frame, QRectF(xs[i], 5, 10, 90)) << i;
        EXPECT_DOUBLE_EQ(bars[i].layer->animation->beginTime, 0.1 * double(i + 1)) << i;
    }
}

TEST(LineScale, BarsStretchInAWaveFromTheirOffsets) {
    const IndicatorLayer scene = indicatorScene(Type::lineScale, {100, 100}, {90, 90});
    const std::array<double, 4> curve{0.2f, 0.68f, 0.18f, 1.08f};
    auto scaleY = [&](double seconds, int bar) {
        return topLayers(scene, seconds).at(std::size_t(bar)).transform.scaleY;
    };
    EXPECT_DOUBLE_EQ(scaleY(0.05, 0), 1) << "before its begin a bar is whole";
    EXPECT_NEAR(scaleY(0.6, 0), 0.4, 1e-12) << "half a cycle after its begin: key time 0.5";
    EXPECT_NEAR(scaleY(0.6, 4), 1 - 0.6 * cubicByBisection(curve, 0.2), 1e-4)
        << "the last bar 0.1 s into its cycle";
    EXPECT_NEAR(scaleY(1.1, 0), 1, 1e-12) << "a new cycle";
    EXPECT_NEAR(scaleY(1.1, 2), 0.4 + 0.6 * cubicByBisection(curve, 0.6), 1e-4)
        << "the middle bar on its way back";
    // Bars shrink about their middle.
    const LayerState middle = topLayers(scene, 0.6).at(0);
    EXPECT_NEAR(middle.toScene.map(QPointF(0, 90)).y(), 50 + 0.4 * 45, 1e-9);
}

TEST(LineScaleFamily, BarsTakeTheirOwnKeyTimesDurationsAndOffsets) {
    struct Case {
        Type type;
        std::size_t bars;
        double width;     // of one bar in a 90-wide indicator
        double seconds;   // a moment to look at
        std::size_t bar;  // the bar looked at
        double scale;     // its scale then, on the animated axis
        bool uniform;     // both axes scale
    };
    const Case cases[] = {
        // Middle bar starts at once: at 0.5 s it is at its smallest.
        {Type::lineScalePulseOut, 5, 10, 0.5, 2, 0.4, false},
        {Type::lineScalePulseOut, 5, 10, 0.3, 0, 1, false},  // not begun yet
        // Key times end at 0.9 of 0.9 s: the value change spans 0.81 s and
        // the last value holds for 0.09 s.
        {Type::lineScalePulseOutRapid, 5, 10, 0.72, 2, 0.3, false},
        {Type::lineScalePulseOutRapid, 5, 10, 0.85, 2, 1, false},
        // Bar 1 begins at 0.29 and lasts 0.43 s: half-way at 0.505 s.
        {Type::lineScaleParty, 4, 90.0 / 7, 0.505, 1, 0.5, true},
        {Type::lineScaleParty, 4, 90.0 / 7, 0.2, 0, 1, true},
    };
    for (const Case& c : cases) {
        const IndicatorLayer scene = indicatorScene(c.type, {90, 90}, {90, 90});
        const std::vector<LayerState> bars = topLayers(scene, c.seconds);
        ASSERT_EQ(bars.size(), c.bars) << caseName(c.type).toStdString();
        EXPECT_NEAR(bars[c.bar].layer->frame.width(), c.width, 1e-9);
        EXPECT_NEAR(bars[c.bar].transform.scaleY, c.scale, 1e-6)
            << caseName(c.type).toStdString() << " at " << c.seconds;
        EXPECT_NEAR(bars[c.bar].transform.scaleX, c.uniform ? c.scale : 1, 1e-6);
    }
}

TEST(AudioEqualizer, FourBarsCentredOnSevenUnitsGrowFromTheirBottomEdge) {
    const IndicatorLayer scene = indicatorScene(Type::audioEqualizer, {100, 100}, {90, 90});
    std::vector<LayerState> bars = topLayers(scene, 0);
    ASSERT_EQ(bars.size(), 4u);
    const double xs[] = {15, 35, 55, 75};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(bars[i].layer->frame, QRectF(xs[i], 5, 10, 90));
        EXPECT_NEAR(bars[i].path.boundingRect().height(), 0, 1e-9) << "level 0 at the start";
    }
    // One eleventh of bar 0's 4.3 s is its second level, 0.7; half-way to the
    // third (0.4) it is at 0.55; the outline stands on y = 0 of the bar.
    bars = topLayers(scene, 4.3 / 11);
    EXPECT_NEAR(bars[0].path.boundingRect().height(), 0.7 * 90, 1e-9);
    EXPECT_NEAR(bars[0].path.boundingRect().width(), 10, 1e-9);
    bars = topLayers(scene, 1.5 * 4.3 / 11);
    EXPECT_NEAR(bars[0].path.boundingRect().height(), 0.55 * 90, 1e-9);
    EXPECT_NEAR(bars[0].path.boundingRect().top(), 0, 1e-12);
    // Bar 3 lasts 3.1 s: at 3.1 s it starts over at level 0.
    EXPECT_NEAR(topLayers(scene, 3.1).at(3).path.boundingRect().height(), 0, 1e-9);
}

TEST(LineSpinFadeLoader, EightBarsFacingTheCentreFadeInTurn) {
    const IndicatorLayer scene = indicatorScene(Type::lineSpinFadeLoader, {48, 48}, {48, 48});
    const std::vector<LayerState> states = evaluateScene(scene, 0.12);
    const std::vector<LayerState> boxes = test::childrenOf(states, 0);
    ASSERT_EQ(boxes.size(), 8u);
    const double box = 44.0 / 3, radius = 24 - box / 2;
    // Box 0 at angle 0: right of the centre.
    EXPECT_NEAR(boxes[0].layer->frame.x(), 2 * radius, 1e-9);
    EXPECT_NEAR(boxes[0].layer->frame.y(), radius, 1e-9);
    EXPECT_NEAR(boxes[0].layer->frame.width(), box, 1e-9);
    const IndicatorLayer& bar = boxes[0].layer->sublayers.at(0);
    EXPECT_NEAR(bar.frame.width(), 8, 1e-9);
    EXPECT_NEAR(bar.frame.height(), box, 1e-9);
    // Turned a quarter: the bar lies along the radius.
    const LayerState& barState = states.at(2);
    const QPointF top = barState.toScene.map(QPointF(4, box));
    const QPointF bottom = barState.toScene.map(QPointF(4, 0));
    EXPECT_NEAR(top.y(), bottom.y(), 1e-5);
    EXPECT_NEAR(std::abs(top.x() - bottom.x()), box, 1e-5);
    // Each box begins 0.12 s after the one before: box 0 has just begun.
    EXPECT_NEAR(boxes[0].opacity, 1, 1e-12);
    EXPECT_NEAR(topLayers(scene, 0.72).at(0).opacity, 0.3, 1e-9) << "half its 1.2 s cycle";
}

TEST(SemiCircleSpin, TurnsOnceEvery0point6Seconds) {
    const IndicatorLayer scene = indicatorScene(Type::semiCircleSpin, {50, 50}, {50, 50});
    EXPECT_NEAR(topLayers(scene, 0.15).at(0).transform.rotationZ, 3.1415925 / 2, 1e-6);
    EXPECT_NEAR(topLayers(scene, 0.45).at(0).transform.rotationZ, 1.5 * 3.1415925, 1e-6);
}

TEST(CubeTransition, TheSecondSquareRunsHalfACycleAhead) {
    const IndicatorLayer scene = indicatorScene(Type::cubeTransition, {50, 50}, {50, 50});
    const LayerState second = topLayers(scene, 0).at(1);
    // Half-way: the far corner, whole size, turned by −π.
    EXPECT_NEAR(second.transform.translationX, 40, 1e-9);
    EXPECT_NEAR(second.transform.translationY, 40, 1e-9);
    EXPECT_NEAR(second.transform.scaleX, 1, 1e-9);
    EXPECT_NEAR(second.transform.rotationZ, -3.1415925, 1e-6);
    const LayerState first = topLayers(scene, 0.8).at(0);
    EXPECT_EQ(first.toScene, second.toScene);
    // At a quarter cycle the first square is at the bottom-right corner, half size.
    const LayerState quarter = topLayers(scene, 0.4).at(0);
    const QPointF centre = test::sceneCentre(quarter);
    EXPECT_NEAR(centre.x(), 45, 1e-9);
    EXPECT_NEAR(centre.y(), 5, 1e-9);
    EXPECT_NEAR(quarter.transform.scaleY, 0.5, 1e-9);
}

TEST(Pacman, OnlyTheWidthCountsAndTheMouthLiesOverTheDot) {
    const IndicatorLayer scene = indicatorScene(Type::pacman, {100, 100}, {60, 30});
    const std::vector<LayerState> layers = topLayers(scene, 0);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].layer->frame, QRectF(68, 44, 12, 12)) << "the dot comes first";
    EXPECT_EQ(layers[1].layer->frame, QRectF(20, 30, 40, 40)) << "then the mouth";
    // The dot slides half the width left over a second, fading to 0.7.
    const LayerState dot = topLayers(scene, 0.5).at(0);
    EXPECT_NEAR(dot.transform.translationX, -15, 1e-9);
    EXPECT_NEAR(dot.opacity, 0.85, 1e-9);
    // The mouth closes at a quarter second and is open again at half.
    EXPECT_NEAR(topLayers(scene, 0.25).at(1).strokeStart, 0, 1e-12);
    EXPECT_NEAR(topLayers(scene, 0.25).at(1).strokeEnd, 1, 1e-12);
    EXPECT_NEAR(topLayers(scene, 0.5).at(1).strokeStart, 0.125, 1e-12);
}

TEST(Orbit, SizesFromTheWidthAroundTheContainersCentre) {
    IndicatorLayer scene;
    scene.frame = QRectF(0, 0, 55, 100);  // tall: only the centre's height moves
    auto orbit = createAnimation(Type::orbit);
    orbit->setUpAnimation(scene, QSizeF(55, 55), Qt::black);
    const std::vector<LayerState> layers = test::childrenOf(evaluateScene(scene, 0), 0);
    ASSERT_EQ(layers.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(layers[i].layer->frame, QRectF(17.5, 40, 20, 20)) << "halos and core";
    }
    EXPECT_EQ(layers[3].layer->frame.size(), QSizeF(5, 5));
    // The satellite starts at the top of its 25-radius path and is a quarter
    // round, on the right, after a quarter of its 3.8 s.
    QPointF satellite = test::sceneCentre(layers[3]);
    EXPECT_NEAR(satellite.x(), 27.5, 1e-9);
    EXPECT_NEAR(satellite.y(), 75, 1e-9);
    satellite = test::sceneCentre(topLayers(scene, 0.95).at(3));
    EXPECT_NEAR(satellite.x(), 52.5, 1e-9);
    EXPECT_NEAR(satellite.y(), 50, 1e-9);
    satellite = test::sceneCentre(topLayers(scene, 3.8 * 0.999).at(3));
    EXPECT_NEAR(satellite.x(), 27.5, 0.2) << "back at the top with no jump";
    EXPECT_NEAR(satellite.y(), 75, 0.2);
}

TEST(Orbit, HalosAppearHalfWayAndWidenWhileTheyFade) {
    const IndicatorLayer scene = indicatorScene(Type::orbit, {55, 55}, {55, 55});
    const std::array<double, 4> easeOut{0.19f, 1.0f, 0.22f, 1.0f};
    std::vector<LayerState> layers = topLayers(scene, 0.4 * 1.9);
    EXPECT_EQ(layers[0].transform.scaleX, 0) << "first halo not yet out";
    EXPECT_EQ(layers[1].transform.scaleX, 0);
    layers = topLayers(scene, 0.46 * 1.9);
    EXPECT_NEAR(layers[0].transform.scaleX, 1.3 + 0.7 * (0.01 / 0.55), 1e-9) << "out at 0.45";
    EXPECT_NEAR(layers[0].opacity, 0.8 - 0.8 * cubicByBisection(easeOut, 0.01 / 0.55), 1e-4);
    layers = topLayers(scene, 0.6 * 1.9);
    EXPECT_NEAR(layers[1].transform.scaleX, 1.3 + 0.8 * (0.05 / 0.45), 1e-9);
    EXPECT_NEAR(layers[1].opacity, 0.7 - 0.7 * cubicByBisection(easeOut, 0.5), 1e-4);
    layers = topLayers(scene, 0.8 * 1.9);
    EXPECT_NEAR(layers[1].opacity, 0, 1e-12) << "third segment, linear from 0 to 0";
    EXPECT_NEAR(layers[2].transform.scaleX,
                1.3 - 0.3 * cubicByBisection({0, 0.7f, 0.5f, 1}, 0.25 / 0.45), 1e-4)
        << "the core shrinking back";
}

}  // namespace
}  // namespace morlane
