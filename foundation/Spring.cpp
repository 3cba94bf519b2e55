#include "foundation/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morlane {

double Spring::value(double seconds) const {
    if (seconds <= 0) return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = dampingFraction;
    if (zeta >= 1) {
        // Critically damped (a stiffer damping is treated the same: the toasts
        // never ask for one).
        return 1 - (1 + omega * seconds) * std::exp(-omega * seconds);
    }
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * seconds);
    return 1 - decay * (std::cos(damped * seconds) +
                        zeta * omega / damped * std::sin(damped * seconds));
}

double Spring::settlingTime(double tolerance) const {
    // The distance from rest is bounded by a decaying envelope; past the
    // moment the envelope is within the tolerance the spring stays there, so
    // the search walks back from that moment to the last sample outside it.
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::min(dampingFraction, 1.0);
    const double rate = zeta * omega;
    double limit = 1.0 / rate;
    while ((1 + omega * limit) * std::exp(-rate * limit) > tolerance / 4) limit *= 1.5;
    const double step = response / 2000;
    for (double t = limit; t > 0; t -= step) {
        if (std::abs(1 - value(t)) > tolerance) return t + step;
    }
    return step;
}

}  // namespace morlane
