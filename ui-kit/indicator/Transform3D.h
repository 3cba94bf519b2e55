#pragma once

#include <QTransform>
#include <array>

namespace morlane {

// A 4 × 4 transform acting on row vectors (a point is multiplied from the
// left), with m34 the perspective entry, as the indicator animations write
// their turning figures.
class Transform3D {
public:
    Transform3D();  // identity

    // A turn by `radians` about the axis (x, y, z), counter-clockwise when
    // looking down the axis toward the origin.
    static Transform3D rotation(double radians, double x, double y, double z);

    // This transform followed by `next`.
    Transform3D then(const Transform3D& next) const;

    double at(int row, int column) const { return m_[row][column]; }
    void set(int row, int column, double value) { m_[row][column] = value; }

    // The map of the plane z = 0 onto itself, in homogeneous form.
    QTransform projected() const;

private:
    std::array<std::array<double, 4>, 4> m_{};
};

// The turning square's and triangle's transform: a turn by `xRadians` about
// the x axis, then by `yRadians` about the y axis, each with perspective
// m34 = −0.01 set before they are combined.
Transform3D perspectiveTurn(double xRadians, double yRadians);

}  // namespace morlane
