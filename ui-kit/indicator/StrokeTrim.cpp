#include "ui-kit/indicator/StrokeTrim.h"

#include <QLineF>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>

namespace morlane {

namespace {

// Curves are flattened this much finer than the path's own units, so a small
// figure drawn on a dense screen keeps a smooth outline.
constexpr double kFlatteningScale = 8;

QList<QPolygonF> flattened(const QPainterPath& path) {
    const QTransform up = QTransform::fromScale(kFlatteningScale, kFlatteningScale);
    QList<QPolygonF> polygons = path.toSubpathPolygons(up);
    const QTransform down = up.inverted();
    for (QPolygonF& polygon : polygons) polygon = down.map(polygon);
    return polygons;
}

double lengthOf(const QList<QPolygonF>& polygons) {
    double total = 0;
    for (const QPolygonF& polygon : polygons) {
        for (qsizetype i = 1; i < polygon.size(); ++i) {
            total += QLineF(polygon[i - 1], polygon[i]).length();
        }
    }
    return total;
}

// Walks the polylines, keeping what lies between the lengths `from` and `to`.
class Trimmer {
public:
    Trimmer(double from, double to) : from_(from), to_(to) {}

    void addEdge(const QPointF& a, const QPointF& b) {
        const double length = QLineF(a, b).length();
        const double start = walked_, end = walked_ + length;
        walked_ = end;
        if (length <= 0 || end <= from_ || start >= to_) return;
        const QPointF first = pointAt(a, b, (std::max(start, from_) - start) / length);
        const QPointF last = pointAt(a, b, (std::min(end, to_) - start) / length);
        if (!open_) result_.moveTo(first);
        result_.lineTo(last);
        open_ = true;
    }
    void endPolyline() { open_ = false; }
    QPainterPath result() const { return result_; }

private:
    static QPointF pointAt(const QPointF& a, const QPointF& b, double t) { return a + (b - a) * t; }

    double from_, to_;
    double walked_ = 0;
    bool open_ = false;
    QPainterPath result_;
};

}  // namespace

QPainterPath trimmedStroke(const QPainterPath& path, double start, double end) {
    start = std::clamp(start, 0.0, 1.0);
    end = std::clamp(end, 0.0, 1.0);
    if (start >= end) return QPainterPath();
    const QList<QPolygonF> polygons = flattened(path);
    const double total = lengthOf(polygons);
    Trimmer trimmer(start * total, end * total);
    for (const QPolygonF& polygon : polygons) {
        for (qsizetype i = 1; i < polygon.size(); ++i) trimmer.addEdge(polygon[i - 1], polygon[i]);
        trimmer.endPolyline();
    }
    return trimmer.result();
}

}  // namespace morlane
