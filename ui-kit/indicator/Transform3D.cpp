#include "ui-kit/indicator/Transform3D.h"

#include <cmath>

namespace morlane {

Transform3D::Transform3D() {
    for (int i = 0; i < 4; ++i) m_[i][i] = 1;
}

Transform3D Transform3D::rotation(double radians, double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    Transform3D r;
    if (length == 0) return r;
    x /= length;
    y /= length;
    z /= length;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double t = 1 - c;
    // Row-vector form: the transpose of the column-vector rotation matrix.
    r.m_[0] = {t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0};
    r.m_[1] = {t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0};
    r.m_[2] = {t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0};
    return r;
}

Transform3D Transform3D::then(const Transform3D& next) const {
    Transform3D product;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += m_[row][k] * next.m_[k][column];
            product.m_[row][column] = sum;
        }
    }
    return product;
}

QTransform Transform3D::projected() const {
    // A point (x, y, 0, 1) only meets rows 1, 2 and 4, and only x, y and w
    // of the result matter on the plane.
    return QTransform(m_[0][0], m_[0][1], m_[0][3], m_[1][0], m_[1][1], m_[1][3], m_[3][0],
                      m_[3][1], m_[3][3]);
}

Transform3D perspectiveTurn(double xRadians, double yRadians) {
    Transform3D aboutX = Transform3D::rotation(xRadians, 1, 0, 0);
    aboutX.set(2, 3, -0.01);
    Transform3D aboutY = Transform3D::rotation(yRadians, 0, 1, 0);
    aboutY.set(2, 3, -0.01);
    return aboutX.then(aboutY);
}

}  // namespace morlane
