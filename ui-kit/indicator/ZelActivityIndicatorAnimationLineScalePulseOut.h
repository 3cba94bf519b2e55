#pragma once

#include "ui-kit/indicator/ZelActivityIndicatorAnimationDelegate.h"

namespace morlane {

// Five bars pulsing out from the middle one.
class ZelActivityIndicatorAnimationLineScalePulseOut final
    : public ZelActivityIndicatorAnimationDelegate {
public:
    void setUpAnimation(IndicatorLayer& layer, QSizeF size, const QColor& color) override;
};

}  // namespace morlane
