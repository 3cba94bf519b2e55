/*
 * Turns a shape and a box size into a layer that carries a path and one colour. A shape is first
 * worked out as a figure, meaning a path plus the choice of filling or stroking it, and the layer
 * is then filled in from that. Coordinates run from 0 to the box's width and height, and round
 * figures take their radius from the width, so they fit the box exactly when it is square.
 */
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

#include <QPainterPath>

#include "ui-kit/indicator/IndicatorArc.h"

namespace morlane {

namespace {

// cos 135° and sin −45° as single-precision numbers give them: the start
// points of the two-arc rings' second arcs.
constexpr double kCos135 = 0.70710683;
// Both constants are positive magnitudes; the plus and minus signs in the moveTo calls pick the
// quadrant.
constexpr double kSin45 = 0.70710677;

struct Figure {
    QPainterPath path;
    bool filled = true;
    // Read only when the figure is stroked; a filled one ignores it.
    double lineWidth = 2;
};

void arc(QPainterPath& path, QSizeF size, double radius, double start, double end, bool clockwise) {
    const QPointF centre(size.width() / 2, size.height() / 2);
    IndicatorArc{centre, radius, start, end, clockwise}.appendTo(path);
}

Figure twoArcs(QSizeF size, bool vertical) {
    const double w = size.width(), h = size.height(), r = w / 2;
    Figure figure{{}, false};
    if (vertical) {
        arc(figure.path, size, r, -135, -45, false);
        // Starts a new subpath where the second arc begins, at -225°, which is the same as 135°.
        // In a 40 by 40 box that is about (5.86, 34.14). The point uses h while the arc's radius
        // uses w, so the two agree only when the box is square.
        figure.path.moveTo(w / 2 - kCos135 * w / 2, h / 2 + kSin45 * h / 2);
        arc(figure.path, size, r, -225, -315, true);
    } else {
        arc(figure.path, size, r, 135, 225, false);
        figure.path.moveTo(w / 2 + kCos135 * w / 2, h / 2 - kSin45 * h / 2);
        // The right-hand arc takes the 90° way through 0°, like the other arcs
        // of the pair, so the figure stays two arcs.
        arc(figure.path, size, r, -45, 45, false);
    }
    return figure;
}

Figure figureFor(ZelActivityIndicatorShape shape, QSizeF size) {
    const double w = size.width(), h = size.height(), r = w / 2;
    Figure figure;
    QPainterPath& path = figure.path;
    switch (shape) {
        case ZelActivityIndicatorShape::circle:
            arc(path, size, r, 0, 360, false);
            break;
        case ZelActivityIndicatorShape::semicircle:
            arc(path, size, r, -30, -150, true);
            // Joins the arc's two ends with a straight chord, giving the segment its flat edge.
            path.closeSubpath();
            break;
        case ZelActivityIndicatorShape::ring:
            arc(path, size, r, 0, 360, false);
            figure.filled = false;
            break;
        case ZelActivityIndicatorShape::ringTwoArcsVertical:
            return twoArcs(size, true);
        case ZelActivityIndicatorShape::ringTwoArcsHorizontal:
            return twoArcs(size, false);
        case ZelActivityIndicatorShape::ringThreeQuarter:
            arc(path, size, r, -45, -135, false);
            figure.filled = false;
            break;
        case ZelActivityIndicatorShape::rectangle:
            // Left open: filling closes it.
            path.moveTo(0, 0);
            path.lineTo(w, 0);
            path.lineTo(w, h);
            path.lineTo(0, h);
            break;
        case ZelActivityIndicatorShape::triangle:
            // The triangle is as wide as the box but half as high, centred vertically: a 40 by 40
            // box gives (0, 30), (20, 10) and (40, 30).
            path.moveTo(0, h - h / 4);
            path.lineTo(w / 2, h / 2 - h / 4);
            path.lineTo(w, h - h / 4);
            path.closeSubpath();
            break;
        case ZelActivityIndicatorShape::line:
            // A corner radius of half the width makes the ends of an upright bar full half
            // circles.
            path.addRoundedRect(QRectF(0, 0, w, h), w / 2, w / 2);
            break;
        case ZelActivityIndicatorShape::pacman:
            // A stroke as wide as the radius reads as a disc of radius w/2,
            // and can be trimmed from both ends.
            arc(path, size, w / 4, 360, 0, true);
            figure.filled = false;
            // With w = 40 the arc has radius 10 and the stroke is 20 wide, so it covers everything
            // from the centre out to 20.
            figure.lineWidth = w / 2;
            break;
    }
    return figure;
}

}  // namespace

IndicatorLayer makeLayer(ZelActivityIndicatorShape shape, QSizeF size, const QColor& color) {
    Figure figure = figureFor(shape, size);
    IndicatorLayer layer;
    layer.frame = QRectF(QPointF(0, 0), size);
    layer.path = std::move(figure.path);
    // Just one of the two colours is set, so a layer is either filled or outlined, and the other
    // keeps the layer's default.
    if (figure.filled) {
        layer.fillColor = color;
    } else {
        layer.strokeColor = color;
        layer.lineWidth = figure.lineWidth;
    }
    return layer;
}

}  // namespace morlane
