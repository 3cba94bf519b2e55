/*
 * Compares TimingFunction::map with a slow bisection solve of the same cubic curve, for custom
 * control points and for the named curves. The custom test reads the points back from the
 * function, while the named test uses points written out here.
 */
#include <gtest/gtest.h>

#include "tests/ui-kit/IndicatorTestSupport.h"
#include "ui-kit/indicator/TimingFunction.h"

namespace morlane {
namespace {

TEST(TimingFunction, CubicCurvesMatchABisectionSolveOfTheCurve) {
    // Every curve the indicators use, overshooting ones included.
    const std::array<float, 4> curves[] = {
        {0.2f, 0.68f, 0.18f, 1.08f}, {0.85f, 0.25f, 0.37f, 0.85f}, {0.11f, 0.49f, 0.38f, 0.78f},
        {0.15f, 0.46f, 0.9f, 0.6f},  {0.21f, 0.53f, 0.56f, 0.8f},  {0.7f, -0.13f, 0.22f, 0.86f},
        {0.09f, 0.57f, 0.49f, 0.9f}, {0.19f, 1.0f, 0.22f, 1.0f},   {0.7f, 0.0f, 1.0f, 0.5f},
        {0.0f, 0.7f, 0.5f, 1.0f},    {0.5f, 0.15f, 0.25f, 1.0f},   {0.5f, 0.95f, 0.25f, 1.0f},
    };
    for (const auto& c : curves) {
        const TimingFunction function = TimingFunction::cubic(c[0], c[1], c[2], c[3]);
        // Inner points may differ by 1e-4, but both ends are checked for exact equality below, so
        // that a cycle starts and finishes precisely on its values.
        for (int i = 1; i < 100; ++i) {
            const double x = i / 100.0;
            ASSERT_NEAR(function.map(x), test::cubicByBisection(function.controlPoints(), x), 1e-4)
                << "curve (" << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3] << ") at "
                << x;
        }
        EXPECT_EQ(function.map(0), 0);
        EXPECT_EQ(function.map(1), 1);
    }
}

TEST(TimingFunction, NamedCurvesFollowTheirStandardControlPoints) {
    struct Case {
        const char* name;
        TimingFunction function;
        std::array<double, 4> points;
    };
    // Control points at thirds make x(t) = t and y(t) = t, so the cubic for the linear curve is
    // the straight line y = x.
    const Case cases[] = {
        {"default", TimingFunction::defaultCurve(), {0.25, 0.1, 0.25, 1.0}},
        {"ease-in-ease-out", TimingFunction::easeInEaseOut(), {0.42, 0.0, 0.58, 1.0}},
        {"linear", TimingFunction::linear(), {1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3}},
    };
    for (const Case& c : cases) {
        for (double x : {0.1, 0.25, 0.5, 0.8}) {
            EXPECT_NEAR(c.function.map(x), test::cubicByBisection(c.points, x), 1e-4)
                << c.name << " at " << x;
        }
    }
}

}  // namespace
}  // namespace morlane
