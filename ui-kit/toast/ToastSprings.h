#pragma once

#include <QEasingCurve>

#include "foundation/Spring.h"

namespace morlane {

// The springs the toasts move with, as easing curves for Qt's animations:
// an animation using one runs for `milliseconds` (the time the spring takes
// to settle within 0.1 %) and follows the spring's position over it, so a
// spring that overshoots carries the animated value past its end and back.
struct ToastSpring {
    Spring spring;
    QEasingCurve curve;
    int milliseconds;
};

// Response 0.5 s, critically damped: the alert and HUD toasts and the
// marks drawing themselves.
const ToastSpring& smoothSpring();
// Response 0.35 s, damping 0.825: the banner, which overshoots a little.
const ToastSpring& bannerSpring();

}  // namespace morlane
