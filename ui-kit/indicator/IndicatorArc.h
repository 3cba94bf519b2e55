#pragma once

#include <QPointF>

class QPainterPath;

namespace morlane {

// A circular arc in a layer's own coordinates, y pointing up. Angles are in
// degrees from the positive x axis toward the positive y axis; a
// counter-clockwise arc runs from start to end through increasing angles, a
// clockwise one through decreasing angles, and ends that lie a whole number of
// turns apart make a full circle.
struct IndicatorArc {
    QPointF centre;
    double radius = 0;
    double startDegrees = 0;
    double endDegrees = 0;
    bool clockwise = false;

    // Signed sweep in degrees: positive counter-clockwise, negative clockwise,
    // at most one turn either way.
    double sweepDegrees() const;
    // The point reached after `fraction` (0 to 1) of the sweep, the angle
    // moving evenly.
    QPointF pointAt(double fraction) const;
    // Appends the arc, joined to the path's current point by a line as a
    // path's arc call does; an empty path starts at the arc's first point.
    void appendTo(QPainterPath& path) const;
};

}  // namespace morlane
