/*
 * Declares the single-ring ripple, which has no fields, so one object can set up several layers in
 * turn.
 */
#pragma once

#include "ui-kit/indicator/ZelActivityIndicatorAnimationDelegate.h"

namespace morlane {

// One ring rippling outward.
class ZelActivityIndicatorAnimationBallScaleRipple final
    : public ZelActivityIndicatorAnimationDelegate {
public:
    void setUpAnimation(IndicatorLayer& layer, QSizeF size, const QColor& color) override;
};

}  // namespace morlane
