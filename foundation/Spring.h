#pragma once

namespace morlane {

// A spring that carries a value from 0 to 1, as animations of the toasts
// move: `response` is the period of the undamped spring in seconds (so its
// angular frequency is 2π / response), `dampingFraction` 1 is critically
// damped (no overshoot) and less than 1 overshoots and rings.
struct Spring {
    double response = 0.5;
    double dampingFraction = 1;

    // The position `seconds` after release; 1 is the resting point.
    double value(double seconds) const;
    // The first moment from which the position stays within `tolerance`
    // of 1 for good: how long an animation of this spring needs to run.
    double settlingTime(double tolerance = 0.001) const;
};

}  // namespace morlane
