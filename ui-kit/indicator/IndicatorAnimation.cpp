/*
 * Factories that fill in an animation as plain data and leave its timing at the defaults, so
 * callers set duration, begin time and repeats on the result before attaching it.
 */
#include "ui-kit/indicator/IndicatorAnimation.h"

namespace morlane {

IndicatorAnimation IndicatorAnimation::keyframes(KeyPath keyPath, std::vector<double> keyTimes,
                                                 std::vector<AnimationValue> values) {
    IndicatorAnimation animation;
    animation.keyPath = keyPath;
    animation.keyTimes = std::move(keyTimes);
    animation.values = std::move(values);
    return animation;
}

IndicatorAnimation IndicatorAnimation::basic(KeyPath keyPath, AnimationValue from,
                                             AnimationValue to) {
    // Without key times the values are evenly spaced, so these two sit at 0 and 1.
    return keyframes(keyPath, {}, {std::move(from), std::move(to)});
}

IndicatorAnimation IndicatorAnimation::group(std::vector<IndicatorAnimation> children) {
    IndicatorAnimation animation;
    // An empty list leaves isGroup() false, so the result counts as a track without values and
    // changes nothing.
    animation.animations = std::move(children);
    return animation;
}

IndicatorAnimation IndicatorAnimation::alongArc(const IndicatorArc& arc) {
    IndicatorAnimation animation;
    animation.keyPath = KeyPath::position;
    // The evaluator looks at the arc before the values, so this track needs none.
    animation.motionArc = arc;
    return animation;
}

std::vector<TimingFunction> perSegment(const TimingFunction& function, std::size_t count) {
    return std::vector<TimingFunction>(count, function);
}

}  // namespace morlane
