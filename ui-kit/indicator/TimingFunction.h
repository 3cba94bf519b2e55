#pragma once

#include <array>

namespace morlane {

// Maps a fraction of a cycle or segment (0 to 1) to the fraction of the value
// change shown at that moment: linear, or a cubic curve from (0, 0) to (1, 1)
// through two control points, solved for x.
class TimingFunction {
public:
    static TimingFunction linear();
    // The named curves: "default" and ease-in-ease-out.
    static TimingFunction defaultCurve();
    static TimingFunction easeInEaseOut();
    // Control points are single-precision numbers, as the animations give them.
    static TimingFunction cubic(float c1x, float c1y, float c2x, float c2y);

    double map(double fraction) const;

    bool isLinear() const { return linear_; }
    // (c1x, c1y, c2x, c2y); all zero for the linear function.
    const std::array<double, 4>& controlPoints() const { return points_; }

private:
    TimingFunction() = default;
    // The curve parameter whose x is `x`.
    double parameterFor(double x) const;

    bool linear_ = true;
    std::array<double, 4> points_{};
};

}  // namespace morlane
