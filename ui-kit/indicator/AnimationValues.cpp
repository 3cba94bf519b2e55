/*
 * Works out what a keyframe animation shows at a given progress and writes it into a layer's
 * state. valueAtProgress finds the pair of values around the progress, bends the fraction between
 * them with that segment's timing function and hands both to interpolate. applyValue then stores a
 * value in the field its key path names. Nothing is remembered between calls, so progress may move
 * in either direction.
 */
#include "ui-kit/indicator/AnimationValues.h"

#include "ui-kit/indicator/IndicatorEvaluator.h"
#include "ui-kit/indicator/Transform3D.h"

namespace morlane {

namespace {

double mix(double from, double to, double fraction) {
    // The fraction is not clamped: from 10 to 20 at 1.2 gives 22.
    return from + (to - from) * fraction;
}

std::optional<QPainterPath> mixPaths(const QPainterPath& from, const QPainterPath& to,
                                     double fraction) {
    // Paths blend point by point, which needs the same number of elements and, at each index, the
    // same kind. If either differs there is no blend, and interpolate switches from one path to
    // the other instead.
    if (from.elementCount() != to.elementCount()) return std::nullopt;
    QPainterPath mixed = from;
    for (int i = 0; i < from.elementCount(); ++i) {
        const QPainterPath::Element a = from.elementAt(i);
        const QPainterPath::Element b = to.elementAt(i);
        if (a.type != b.type) return std::nullopt;
        mixed.setElementPositionAt(i, mix(a.x, b.x, fraction), mix(a.y, b.y, fraction));
    }
    return mixed;
}

// Visitor over the pair of values being blended; an empty result means the two cannot be mixed.
struct Mixer {
    double fraction;

    std::optional<AnimationValue> operator()(double a, double b) const {
        return mix(a, b, fraction);
    }
    std::optional<AnimationValue> operator()(const QPointF& a, const QPointF& b) const {
        return QPointF(mix(a.x(), b.x(), fraction), mix(a.y(), b.y(), fraction));
    }
    std::optional<AnimationValue> operator()(const PerspectiveAngles& a,
                                             const PerspectiveAngles& b) const {
        return PerspectiveAngles{mix(a.x, b.x, fraction), mix(a.y, b.y, fraction)};
    }
    std::optional<AnimationValue> operator()(const QPainterPath& a, const QPainterPath& b) const {
        if (auto path = mixPaths(a, b, fraction)) return *path;
        return std::nullopt;
    }
    // Catches pairs that no overload above matches exactly, such as a number with a point.
    // std::visit needs a call that compiles for every combination of types.
    template <typename A, typename B>
    std::optional<AnimationValue> operator()(const A&, const B&) const {
        return std::nullopt;
    }
};

// Key time i of a track of `count` values: as given, or evenly spaced when
// the track gives none (or a list that does not match its values).
double keyTime(const IndicatorAnimation& animation, std::size_t i, std::size_t count) {
    if (animation.keyTimes.size() == count) return animation.keyTimes[i];
    // Five values fall at 0, 0.25, 0.5, 0.75 and 1. The count must be at least 2 or this divides
    // by zero; valueAtProgress returns earlier for shorter tracks.
    return double(i) / double(count - 1);
}

// A matrix value: a point is a translation, angles a perspective turn.
std::optional<QTransform> matrixFrom(const AnimationValue& value) {
    if (const auto* move = std::get_if<QPointF>(&value)) {
        return QTransform::fromTranslate(move->x(), move->y());
    }
    if (const auto* turn = std::get_if<PerspectiveAngles>(&value)) {
        // The turn is flattened to a 2D matrix, since the layer's matrix is a QTransform.
        return perspectiveTurn(turn->x, turn->y).projected();
    }
    return std::nullopt;
}

}  // namespace

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double fraction) {
    // Curves that overshoot give fractions past 0 and 1: numbers follow them.
    if (auto mixed = std::visit(Mixer{fraction}, from, to)) return *mixed;
    // Values that cannot be mixed hold the first one until the fraction reaches 1, then jump.
    return fraction >= 1 ? to : from;
}

std::optional<AnimationValue> valueAtProgress(const IndicatorAnimation& animation,
                                              double progress) {
    const auto& values = animation.values;
    const std::size_t count = values.size();
    if (count == 0) return std::nullopt;
    if (count == 1) return values.front();
    // Before the first key time and after the last, the end values hold as they are, with no
    // timing function applied. A track whose first key time is 0.2 shows its first value until
    // then.
    if (progress <= keyTime(animation, 0, count)) return values.front();
    if (progress >= keyTime(animation, count - 1, count)) return values.back();
    // The last segment starting at or before the progress, so a repeated key
    // time is a jump to the later value.
    std::size_t segment = 0;
    while (segment + 2 < count && keyTime(animation, segment + 1, count) <= progress) ++segment;
    // With key times 0, 0.5, 0.5, 1 and progress 0.5, the search stops at segment 2, which starts
    // at the third value. It ends at the first key time past the progress, so the times must not
    // decrease, and its bound keeps segment + 1 a valid index.
    const double start = keyTime(animation, segment, count);
    const double length = keyTime(animation, segment + 1, count) - start;
    // For values 0, 10, 20 without key times, progress 0.75 lies in segment 1: (0.75 - 0.5) / 0.5
    // = 0.5, which gives 15 when no timing function bends it. A segment of no length counts as
    // finished, which avoids dividing by zero.
    double fraction = length > 0 ? (progress - start) / length : 1;
    // Each timing function belongs to the segment with its index; segments beyond the end of the
    // list run linearly.
    if (segment < animation.timingFunctions.size()) {
        fraction = animation.timingFunctions[segment].map(fraction);
    }
    return interpolate(values[segment], values[segment + 1], fraction);
}

// Changes just the fields the key path names, so several animations can build up one state in
// turn. A value of the wrong type for its key path leaves the state as it was.
void applyValue(KeyPath keyPath, const AnimationValue& value, LayerState& state) {
    const double* number = std::get_if<double>(&value);
    const QPointF* point = std::get_if<QPointF>(&value);
    LayerTransform& transform = state.transform;
    switch (keyPath) {
        case KeyPath::opacity:
            if (number) state.opacity = *number;
            break;
        case KeyPath::scale:
            // Sets both axes, so a scaleY applied earlier is overwritten while one applied later
            // wins for the vertical axis.
            if (number) transform.scaleX = transform.scaleY = *number;
            break;
        case KeyPath::scaleY:
            if (number) transform.scaleY = *number;
            break;
        case KeyPath::rotationZ:
            if (number) transform.rotationZ = *number;
            break;
        case KeyPath::translationX:
            if (number) transform.translationX = *number;
            break;
        case KeyPath::translationY:
            if (number) transform.translationY = *number;
            break;
        case KeyPath::translation:
            if (point) {
                transform.translationX = point->x();
                transform.translationY = point->y();
            }
            break;
        case KeyPath::transform:
            // The new matrix replaces the old one and is not multiplied into it; the separate
            // scale, rotation and translation fields stay untouched.
            if (auto matrix = matrixFrom(value)) transform.matrix = *matrix;
            break;
        case KeyPath::position:
            if (point) state.position = *point;
            break;
        case KeyPath::strokeStart:
            if (number) state.strokeStart = *number;
            break;
        case KeyPath::strokeEnd:
            if (number) state.strokeEnd = *number;
            break;
        case KeyPath::path:
            if (const auto* path = std::get_if<QPainterPath>(&value)) state.path = *path;
            break;
    }
}

}  // namespace morlane
