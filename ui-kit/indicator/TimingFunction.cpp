#include "ui-kit/indicator/TimingFunction.h"

#include <QPointF>

namespace morlane {

TimingFunction TimingFunction::linear() {
    return TimingFunction();
}

TimingFunction TimingFunction::defaultCurve() {
    return cubic(0.25f, 0.1f, 0.25f, 1.0f);
}

TimingFunction TimingFunction::easeInEaseOut() {
    return cubic(0.42f, 0.0f, 0.58f, 1.0f);
}

TimingFunction TimingFunction::cubic(float c1x, float c1y, float c2x, float c2y) {
    TimingFunction function;
    function.linear_ = false;
    function.points_ = {c1x, c1y, c2x, c2y};
    function.curve_ = QEasingCurve(QEasingCurve::BezierSpline);
    function.curve_.addCubicBezierSegment(QPointF(c1x, c1y), QPointF(c2x, c2y), QPointF(1, 1));
    return function;
}

double TimingFunction::map(double fraction) const {
    if (linear_) return fraction;
    if (fraction <= 0) return 0;
    if (fraction >= 1) return 1;
    return curve_.valueForProgress(fraction);
}

}  // namespace morlane
