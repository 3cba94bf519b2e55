/*
 * Reduces an arc's two angles to one signed sweep, from which both the moving point and the drawn
 * path are derived, so motion along an arc matches its outline.
 */
#include "ui-kit/indicator/IndicatorArc.h"

#include <QPainterPath>
#include <QRectF>
#include <cmath>
#include <numbers>

namespace morlane {

double IndicatorArc::sweepDegrees() const {
    const double distance = clockwise ? startDegrees - endDegrees : endDegrees - startDegrees;
    // Equal ends give an empty arc; this must come before the fmod, after which they would look
    // like a full turn.
    if (distance == 0) return 0;
    double sweep = std::fmod(distance, 360.0);
    // fmod keeps the sign of its first argument: counter-clockwise from 270 to 0 is -270, which
    // becomes 90.
    if (sweep < 0) sweep += 360.0;
    if (sweep == 0) sweep = 360.0;
    return clockwise ? -sweep : sweep;
}

QPointF IndicatorArc::pointAt(double fraction) const {
    const double degrees = startDegrees + sweepDegrees() * fraction;
    const double radians = degrees * std::numbers::pi / 180.0;
    return centre + QPointF(radius * std::cos(radians), radius * std::sin(radians));
}

void IndicatorArc::appendTo(QPainterPath& path) const {
    const QPointF start = pointAt(0);
    if (path.elementCount() == 0) {
        path.moveTo(start);
    } else {
        path.lineTo(start);
    }
    // The path's own arc call measures angles toward negative y; negating
    // them draws the same arc in these y-up coordinates.
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    path.arcTo(box, -startDegrees, -sweepDegrees());
}

}  // namespace morlane
