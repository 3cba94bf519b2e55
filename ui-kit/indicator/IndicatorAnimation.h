#pragma once

#include <QPainterPath>
#include <QPointF>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "ui-kit/indicator/IndicatorArc.h"
#include "ui-kit/indicator/TimingFunction.h"

namespace morlane {

// The layer properties an animation can drive.
enum class KeyPath {
    opacity,
    scale,  // both axes
    scaleY,
    rotationZ,  // radians, counter-clockwise
    translationX,
    translationY,
    translation,  // a point value: (x, y)
    transform,    // the whole matrix: a translation point or a perspective turn
    position,     // the layer's centre in its parent
    strokeStart,
    strokeEnd,
    path,
};

// Angles of a perspective turn: about the x axis, then about the y axis.
struct PerspectiveAngles {
    double x = 0;
    double y = 0;
};

using AnimationValue = std::variant<double, QPointF, PerspectiveAngles, QPainterPath>;

// Repeats for as long as the layer lives: the largest finite single-precision
// number.
inline constexpr double kRepeatForever = std::numeric_limits<float>::max();

// One animation as data: either a keyframe track on a key path (a from-to
// animation is a track of two values) or a group of child animations sharing
// the group's timing. Times are seconds: a top-level begin time counts from
// the scene's start, a child's from its group's start.
struct IndicatorAnimation {
    KeyPath keyPath = KeyPath::opacity;
    double beginTime = 0;
    double duration = 0;     // 0: a child takes its group's; a lone animation 0.25 s
    double repeatCount = 0;  // 0: one cycle
    bool autoreverses = false;
    // Maps each whole cycle before any per-segment function.
    std::optional<TimingFunction> timingFunction;

    std::vector<double> keyTimes;  // empty: evenly spaced
    std::vector<AnimationValue> values;
    std::vector<TimingFunction> timingFunctions;  // per segment; missing ones are linear
    std::optional<IndicatorArc> motionArc;        // "position" following an arc

    std::vector<IndicatorAnimation> animations;  // a group's children

    bool isGroup() const { return !animations.empty(); }

    static IndicatorAnimation keyframes(KeyPath keyPath, std::vector<double> keyTimes,
                                        std::vector<AnimationValue> values);
    static IndicatorAnimation basic(KeyPath keyPath, AnimationValue from, AnimationValue to);
    static IndicatorAnimation group(std::vector<IndicatorAnimation> children);
    static IndicatorAnimation alongArc(const IndicatorArc& arc);
};

// `count` references to one function, one per segment.
std::vector<TimingFunction> perSegment(const TimingFunction& function, std::size_t count);

}  // namespace morlane
