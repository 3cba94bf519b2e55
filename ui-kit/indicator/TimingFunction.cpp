#include "ui-kit/indicator/TimingFunction.h"

#include <cmath>

namespace morlane {

namespace {

// One coordinate of the cubic from 0 to 1 with control values a and b.
double bezier(double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

double bezierSlope(double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
}

constexpr double kPrecision = 1e-9;

}  // namespace

TimingFunction TimingFunction::linear() {
    return TimingFunction();
}

TimingFunction TimingFunction::defaultCurve() {
    return cubic(0.25f, 0.1f, 0.25f, 1.0f);
}

TimingFunction TimingFunction::easeInEaseOut() {
    return cubic(0.42f, 0.0f, 0.58f, 1.0f);
}

TimingFunction TimingFunction::cubic(float c1x, float c1y, float c2x, float c2y) {
    TimingFunction function;
    function.linear_ = false;
    function.points_ = {c1x, c1y, c2x, c2y};
    return function;
}

double TimingFunction::map(double fraction) const {
    if (linear_) return fraction;
    if (fraction <= 0) return 0;
    if (fraction >= 1) return 1;
    return bezier(points_[1], points_[3], parameterFor(fraction));
}

// Newton's method converges in a few steps on these gentle curves; where the
// slope flattens out it falls back to bisection, which always converges as x
// rises monotonically for control points between 0 and 1.
double TimingFunction::parameterFor(double x) const {
    const double a = points_[0], b = points_[2];
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(a, b, t) - x;
        if (std::abs(error) < kPrecision) return t;
        const double slope = bezierSlope(a, b, t);
        if (std::abs(slope) < 1e-6) break;
        t -= error / slope;
        if (t < 0 || t > 1) break;
    }
    double low = 0, high = 1;
    t = x;
    for (int i = 0; i < 60 && high - low > kPrecision; ++i) {
        t = (low + high) / 2;
        (bezier(a, b, t) < x ? low : high) = t;
    }
    return (low + high) / 2;
}

}  // namespace morlane
