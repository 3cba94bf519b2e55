/*
 * Checks how a moment in seconds becomes an animated value, through begin times, repeats,
 * autoreverse, timing functions, key times and groups. A test builds an IndicatorAnimation and
 * hands it to opacityAt, which attaches it to one layer, evaluates the scene at that moment and
 * returns the opacity found there. The layer's base opacity is 0.5, so that reading is expected
 * wherever the animation does not apply. Curved results are held to cubicByBisection within 1e-4,
 * while straight ones are mostly held to 1e-12.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui-kit/IndicatorTestSupport.h"
#include "ui-kit/indicator/IndicatorEvaluator.h"

namespace morlane {
namespace {

using test::cubicByBisection;

// One layer (base opacity 0.5) carrying the animation under test; reads the
// opacity it shows at a moment.
double opacityAt(const IndicatorAnimation& animation, double seconds) {
    IndicatorLayer scene;
    scene.frame = QRectF(0, 0, 10, 10);
    IndicatorLayer layer;
    layer.frame = QRectF(0, 0, 10, 10);
    layer.opacity = 0.5;
    layer.attach(animation);
    scene.addSublayer(layer);
    // State 0 is the container and state 1 its only sublayer, so at(1) reads the animated layer.
    return evaluateScene(scene, seconds).at(1).opacity;
}

IndicatorAnimation rampFromZeroToOne(double duration) {
    IndicatorAnimation ramp = IndicatorAnimation::basic(KeyPath::opacity, 0.0, 1.0);
    // A linear ramp from 0 to 1 makes the opacity equal to the fraction of the cycle that has
    // passed, which lets the tests read time straight from the result.
    ramp.duration = duration;
    return ramp;
}

struct TimeCase {
    const char* what;
    double seconds;
    double opacity;
};

TEST(IndicatorTiming, AnAnimationAppliesOnlyBetweenItsBeginAndTheEndOfItsActiveTime) {
    IndicatorAnimation ramp = rampFromZeroToOne(2);
    ramp.beginTime = 1;
    ramp.repeatCount = 2.5;  // active for 5 s from its begin
    // The active time runs from 1 s up to but not including 6 s. At 3.5 s the ramp is 2.5 s old,
    // so 0.5 s into its second 2 s cycle, giving 0.25. At 5.5 s it is 4.5 s old, again 0.5 s into
    // a cycle.
    const TimeCase cases[] = {
        {"before its begin the base value shows", 0.5, 0.5},
        {"at its begin", 1.0, 0.0},
        {"first cycle", 2.0, 0.5},
        {"second cycle starts over", 3.5, 0.25},
        {"half-way into the half cycle", 5.5, 0.25},
        {"its active time is over", 6.0, 0.5},
        {"long after", 100.0, 0.5},
    };
    for (const TimeCase& c : cases) {
        EXPECT_NEAR(opacityAt(ramp, c.seconds), c.opacity, 1e-12) << c.what;
    }
}

TEST(IndicatorTiming, ANegativeBeginIsAPhase) {
    IndicatorAnimation ramp = rampFromZeroToOne(2);
    // At time 0 the ramp is already 0.5 s into its 2 s cycle, hence 0.25. At 1.5 s it is exactly 2
    // s old and wraps to 0.
    ramp.beginTime = -0.5;
    ramp.repeatCount = kRepeatForever;
    EXPECT_NEAR(opacityAt(ramp, 0), 0.25, 1e-12);
    EXPECT_NEAR(opacityAt(ramp, 1.5), 0.0, 1e-12) << "the cycle ends 1.5 s after the start";
}

TEST(IndicatorTiming, RepeatingForeverKeepsThePhaseFarBeyondAnyIntegerCycleCount) {
    IndicatorAnimation ramp = rampFromZeroToOne(0.7);
    ramp.repeatCount = kRepeatForever;
    // 3e9 cycles: more than a 32-bit count holds; still well inside the
    // active time of 3.4e38 cycles.
    const double cycles = 3e9;
    // The extra 0.35 s is half of a 0.7 s cycle, hence 0.5. Near 2.1e9 s neighbouring doubles lie
    // about 2.4e-7 apart, so the tolerance has to be wider than in the other linear tests.
    EXPECT_NEAR(opacityAt(ramp, 0.7 * cycles + 0.35), 0.5, 1e-5);
}

TEST(IndicatorTiming, AutoreverseRunsForwardThenBackInACycleOfTwiceTheDuration) {
    IndicatorAnimation ramp = rampFromZeroToOne(1);
    ramp.autoreverses = true;
    // The way back starts at 1 s, so 1.25 s is a quarter of the way down, at 0.75. There is no
    // repeat, so at 2 s the active time has ended and the base value shows.
    const TimeCase cases[] = {
        {"forward", 0.25, 0.25},
        {"at the turn", 1.0, 1.0},
        {"back", 1.25, 0.75},
        {"almost home", 1.75, 0.25},
        {"one autoreversed cycle is 2 s long", 2.0, 0.5},
    };
    for (const TimeCase& c : cases) {
        EXPECT_NEAR(opacityAt(ramp, c.seconds), c.opacity, 1e-12) << c.what;
    }
}

TEST(IndicatorTiming, AWholeAnimationTimingFunctionMapsTheCycleBeforeTheSegmentFunctions) {
    const TimingFunction whole = TimingFunction::easeInEaseOut();
    const TimingFunction first = TimingFunction::cubic(0.2f, 0.68f, 0.18f, 1.08f);
    IndicatorAnimation track =
        IndicatorAnimation::keyframes(KeyPath::opacity, {0, 0.5, 1}, {0.0, 1.0, 0.0});
    track.duration = 1;
    track.timingFunction = whole;
    track.timingFunctions = {first};  // the second segment has none: linear
    for (double seconds : {0.1, 0.3, 0.45, 0.6, 0.9}) {
        // The whole-animation curve comes first and decides which segment is active; only then
        // does that segment's own curve apply. A mapped cycle of 0.75 lies half-way through the
        // second, linear segment and gives 1 - 0.5 = 0.5.
        const double cycle = cubicByBisection(whole.controlPoints(), seconds);
        const double expected = cycle < 0.5 ? cubicByBisection(first.controlPoints(), cycle / 0.5)
                                            : 1 - (cycle - 0.5) / 0.5;
        EXPECT_NEAR(opacityAt(track, seconds), expected, 1e-4) << seconds;
    }
}

TEST(IndicatorTiming, KeyTimesPlaceTheValues) {
    struct Case {
        const char* what;
        std::vector<double> keyTimes;
        std::vector<double> values;
        double progress;
        double expected;
    };
    // With no key times, four values sit at 0, 1/3, 2/3 and 1, so 5/6 is half-way from 20 to 40.
    // After the jump, (0.725 - 0.45) / 0.55 = 0.5 leads half-way from 1.3 to 2, which is 1.65.
    // Expected values above 1 also require that the evaluated opacity is not clamped.
    const Case cases[] = {
        {"no key times space the values evenly", {}, {0, 10, 20, 40}, 5.0 / 6, 30},
        {"key times ending before 1 hold the last value", {0, 0.8, 0.9}, {1, 0.3, 1}, 0.95, 1},
        {"inside a shortened last segment", {0, 0.8, 0.9}, {1, 0.3, 1}, 0.85, 0.65},
        {"a repeated key time is a jump: before it", {0, 0.45, 0.45, 1}, {0, 0, 1.3, 2}, 0.44, 0},
        {"a repeated key time is a jump: at it", {0, 0.45, 0.45, 1}, {0, 0, 1.3, 2}, 0.45, 1.3},
        {"after the jump", {0, 0.45, 0.45, 1}, {0, 0, 1.3, 2}, 0.725, 1.65},
        {"a list of key times that does not match is ignored", {0, 1}, {0, 10, 20}, 0.25, 5},
        {"one value is constant", {}, {0.4}, 0.3, 0.4},
    };
    for (const Case& c : cases) {
        std::vector<AnimationValue> values(c.values.begin(), c.values.end());
        IndicatorAnimation track =
            IndicatorAnimation::keyframes(KeyPath::opacity, c.keyTimes, values);
        // One second of duration makes the seconds passed to opacityAt equal to the progress.
        track.duration = 1;
        EXPECT_NEAR(opacityAt(track, c.progress), c.expected, 1e-12) << c.what;
    }
}

TEST(IndicatorTiming, SegmentsBeyondTheListOfTimingFunctionsAreLinear) {
    const TimingFunction curve = TimingFunction::cubic(0.19f, 1.0f, 0.22f, 1.0f);
    IndicatorAnimation track =
        IndicatorAnimation::keyframes(KeyPath::opacity, {0, 0.25, 0.5, 1}, {0.0, 1.0, 0.0, 1.0});
    track.duration = 1;
    track.timingFunctions = {TimingFunction::linear(), curve};
    // The three moments are the midpoints of the three segments. The second one falls from 1 to 0,
    // so its eased progress is subtracted from 1.
    EXPECT_NEAR(opacityAt(track, 0.125), 0.5, 1e-12);
    EXPECT_NEAR(opacityAt(track, 0.375), 1 - cubicByBisection(curve.controlPoints(), 0.5), 1e-4);
    EXPECT_NEAR(opacityAt(track, 0.75), 0.5, 1e-12) << "third segment, no function of its own";
}

TEST(IndicatorTiming, AGroupMapsTimeBeforeItsChildrenSeeIt) {
    const TimingFunction curve = TimingFunction::easeInEaseOut();
    IndicatorAnimation child = IndicatorAnimation::basic(KeyPath::opacity, 0.0, 1.0);
    IndicatorAnimation group = IndicatorAnimation::group({child});
    group.beginTime = 0.5;
    group.duration = 2;  // the child has none and takes this one
    group.timingFunction = curve;
    group.repeatCount = 2;
    // Two repeats of 2 s from 0.5 s keep the group active until 4.5 s, so 0.4 s and 4.6 s lie just
    // outside on either side.
    EXPECT_NEAR(opacityAt(group, 0.4), 0.5, 1e-12) << "before the group's begin";
    for (double local : {0.2, 0.9, 1.5}) {
        // The group's curve bends the time its child sees: a local time of 0.9 s is 0.45 of the
        // cycle, and the linear child shows the curve's value at 0.45. The second repeat has to
        // give the same result 2 s later.
        EXPECT_NEAR(opacityAt(group, 0.5 + local),
                    cubicByBisection(curve.controlPoints(), local / 2), 1e-4);
        EXPECT_NEAR(opacityAt(group, 2.5 + local),
                    cubicByBisection(curve.controlPoints(), local / 2), 1e-4)
            << "second repeat of the group";
    }
    EXPECT_NEAR(opacityAt(group, 4.6), 0.5, 1e-12) << "after the group's repeats";
}

TEST(IndicatorTiming, AGroupChildKeepsItsOwnDurationAndBeginInsideTheGroup) {
    IndicatorAnimation shortChild = IndicatorAnimation::basic(KeyPath::opacity, 0.0, 1.0);
    shortChild.duration = 1;
    shortChild.beginTime = 0.5;
    IndicatorAnimation group = IndicatorAnimation::group({shortChild});
    group.duration = 2;
    group.repeatCount = kRepeatForever;
    // In each 2 s cycle of the group the child runs from 0.5 s to 1.5 s. At 2.75 s the group is
    // 0.75 s into its second cycle, so the child is 0.25 s old and shows 0.25.
    EXPECT_NEAR(opacityAt(group, 0.25), 0.5, 1e-12) << "before the child's begin in the group";
    EXPECT_NEAR(opacityAt(group, 0.75), 0.25, 1e-12);
    EXPECT_NEAR(opacityAt(group, 1.25), 0.75, 1e-12);
    EXPECT_NEAR(opacityAt(group, 1.75), 0.5, 1e-12) << "the child ended; base value";
    EXPECT_NEAR(opacityAt(group, 2.75), 0.25, 1e-12) << "the group's next cycle restarts it";
}

}  // namespace
}  // namespace morlane
