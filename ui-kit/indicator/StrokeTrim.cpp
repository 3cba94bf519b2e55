/*
 * Cuts a stretch out of a painter path by arc length. The path is first broken into cubic pieces,
 * each with a table of running chord lengths; trimmedStroke() then walks them in order, turns the
 * wanted distances into curve parameters and emits the overlapping part of each piece.
 */
#include "ui-kit/indicator/StrokeTrim.h"

#include <QLineF>
#include <algorithm>
#include <array>
#include <vector>

namespace morlane {

namespace {

// Curves are measured along this many chords.
constexpr int kSamples = 16;

// One drawn piece of a path: a line (the control points on it) or a cubic.
struct Piece {
    std::array<QPointF, 4> points;
    bool startsSubpath = false;
    // Entry 0 stays 0 and the rest accumulate from it, so measure() has to run before length() or
    // parameterAt() is used.
    std::array<double, kSamples + 1> lengthAt{};  // along the piece at t = i/kSamples

    double length() const { return lengthAt.back(); }

    QPointF at(double t) const {
        const double u = 1 - t;
        return u * u * u * points[0] + 3 * u * u * t * points[1] + 3 * u * t * t * points[2] +
               t * t * t * points[3];
    }

    void measure() {
        QPointF previous = points[0];
        for (int i = 1; i <= kSamples; ++i) {
            const QPointF next = at(double(i) / kSamples);
            lengthAt[i] = lengthAt[i - 1] + QLineF(previous, next).length();
            previous = next;
        }
    }

    // The parameter reached after `distance` along the piece.
    double parameterAt(double distance) const {
        if (distance <= 0) return 0;
        if (distance >= length()) return 1;
        // The early returns guarantee an entry on each side of the distance, so i + 1 stays in
        // range. On a straight piece 16 long, distance 4.5 falls in chord 4 and gives (4 + 0.5) /
        // 16 = 0.28125.
        const auto next = std::upper_bound(lengthAt.begin(), lengthAt.end(), distance);
        const int i = int(next - lengthAt.begin()) - 1;
        const double span = lengthAt[i + 1] - lengthAt[i];
        return (i + (span > 0 ? (distance - lengthAt[i]) / span : 0)) / kSamples;
    }

    // The control points of the part between parameters t0 and t1.
    std::array<QPointF, 4> part(double t0, double t1) const {
        const auto [head, tail] = split(points, t1);
        (void)tail;
        // Must come before the division by t1 below. The head is a curve with its own 0 to 1
        // range, so t0 = 0.25 with t1 = 0.5 becomes 0.5 on it.
        if (t1 <= 0) return {points[0], points[0], points[0], points[0]};
        return split(head, t0 / t1).second;
    }

    // De Casteljau's construction: repeated interpolation yields the control points of both
    // halves, which share the point at t.
    static std::pair<std::array<QPointF, 4>, std::array<QPointF, 4>> split(
        const std::array<QPointF, 4>& p, double t) {
        const QPointF a = p[0] + (p[1] - p[0]) * t, b = p[1] + (p[2] - p[1]) * t,
                      c = p[2] + (p[3] - p[2]) * t;
        const QPointF ab = a + (b - a) * t, bc = b + (c - b) * t;
        const QPointF middle = ab + (bc - ab) * t;
        return {{p[0], a, ab, middle}, {middle, bc, c, p[3]}};
    }
};

std::vector<Piece> piecesOf(const QPainterPath& path) {
    std::vector<Piece> pieces;
    QPointF current;
    bool newSubpath = true;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            current = e;
            newSubpath = true;
            continue;
        }
        Piece piece;
        piece.startsSubpath = newSubpath;
        if (e.isLineTo()) {
            // Control points at the thirds make the cubic run evenly along the line, so its
            // parameter is proportional to distance.
            piece.points = {current, current + (QPointF(e) - current) / 3,
                            current + (QPointF(e) - current) * 2 / 3, e};
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            piece.points = {current, e, path.elementAt(i + 1), path.elementAt(i + 2)};
            // Qt stores a cubic as three consecutive elements; the two just read must not be
            // visited again.
            i += 2;
        } else {
            continue;
        }
        piece.measure();
        pieces.push_back(piece);
        current = piece.points[3];
        newSubpath = false;
    }
    return pieces;
}

}  // namespace

QPainterPath trimmedStroke(const QPainterPath& path, double start, double end) {
    start = std::clamp(start, 0.0, 1.0);
    end = std::clamp(end, 0.0, 1.0);
    QPainterPath trimmed;
    if (start >= end) return trimmed;
    const std::vector<Piece> pieces = piecesOf(path);
    double total = 0;
    for (const Piece& piece : pieces) total += piece.length();
    const double from = start * total, to = end * total;

    double walked = 0;
    bool drawing = false;
    for (const Piece& piece : pieces) {
        const double pieceStart = walked;
        walked += piece.length();
        // A new subpath or a piece outside the range breaks the stroke, so the next part drawn
        // needs its own moveTo.
        if (piece.startsSubpath || walked <= from || pieceStart >= to) drawing = false;
        if (walked <= from || pieceStart >= to) continue;
        // parameterAt() clamps distances beyond the piece. With two pieces of length 10 and a
        // range of 0.25 to 0.75, the first gives 5 to 10 and the second 0 to 5.
        const auto part =
            piece.part(piece.parameterAt(from - pieceStart), piece.parameterAt(to - pieceStart));
        if (!drawing) trimmed.moveTo(part[0]);
        trimmed.cubicTo(part[1], part[2], part[3]);
        drawing = true;
    }
    return trimmed;
}

}  // namespace morlane
