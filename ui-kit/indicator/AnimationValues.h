#pragma once

#include <optional>

#include "ui-kit/indicator/IndicatorAnimation.h"

namespace morlane {

struct LayerState;

// The value between `from` and `to` after `fraction` of the way. Paths of
// the same make-up move point by point; values that cannot be blended hold
// `from` until the end.
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double fraction);

// A keyframe track's value at `progress` (0 to 1) of its cycle: the segment
// around it is found by key times (evenly spaced when absent), its own
// timing function maps the fraction within it, and past the last key time the
// last value holds. Nothing for a track without values.
std::optional<AnimationValue> valueAtProgress(const IndicatorAnimation& animation, double progress);

// Writes a value into the property its key path names; a value of the wrong
// kind for the key path changes nothing.
void applyValue(KeyPath keyPath, const AnimationValue& value, LayerState& state);

}  // namespace morlane
