#pragma once

#include "ui-kit/indicator/ZelActivityIndicatorAnimationDelegate.h"

namespace morlane {

// Eight balls on a circle shrinking and fading in turn.
class ZelActivityIndicatorAnimationBallSpinFadeLoader final
    : public ZelActivityIndicatorAnimationDelegate {
public:
    void setUpAnimation(IndicatorLayer& layer, QSizeF size, const QColor& color) override;
};

}  // namespace morlane
