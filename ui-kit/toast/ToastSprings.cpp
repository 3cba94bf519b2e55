/*
 * Turns two springs into easing curves for Qt's animations, each built on first use and then
 * shared by reference.
 */
#include "ui-kit/toast/ToastSprings.h"

#include <cmath>

namespace morlane {

namespace {

// QEasingCurve takes a plain function, so each spring has its own.
template <const Spring& spring>
qreal springEasing(qreal progress) {
    // Each instantiation has its own copy, so the two springs never share a settling time.
    static const double settle = spring.settlingTime();
    // Ends exactly on 1, dropping the small remainder a settled spring still has.
    if (progress >= 1) return 1;
    return spring.value(progress * settle);
}

constexpr Spring smooth{.response = 0.5, .dampingFraction = 1};
constexpr Spring banner{.response = 0.35, .dampingFraction = 0.825};

ToastSpring make(const Spring& spring, QEasingCurve::EasingFunction function) {
    QEasingCurve curve;
    curve.setCustomType(function);
    return {spring, curve, static_cast<int>(std::lround(spring.settlingTime() * 1000))};
}

}  // namespace

const ToastSpring& smoothSpring() {
    static const ToastSpring result = make(smooth, &springEasing<smooth>);
    return result;
}

const ToastSpring& bannerSpring() {
    static const ToastSpring result = make(banner, &springEasing<banner>);
    return result;
}

}  // namespace morlane
