#pragma once

#include "ui-kit/indicator/ZelActivityIndicatorAnimationDelegate.h"

namespace morlane {

// A triangle flipping in perspective about its two axes.
class ZelActivityIndicatorAnimationTriangleSkewSpin final
    : public ZelActivityIndicatorAnimationDelegate {
public:
    void setUpAnimation(IndicatorLayer& layer, QSizeF size, const QColor& color) override;
};

}  // namespace morlane
