#pragma once

#include "ui-kit/indicator/ZelActivityIndicatorAnimationDelegate.h"

namespace morlane {

// Three balls beating, the outer pair together.
class ZelActivityIndicatorAnimationBallBeat final : public ZelActivityIndicatorAnimationDelegate {
public:
    void setUpAnimation(IndicatorLayer& layer, QSizeF size, const QColor& color) override;
};

}  // namespace morlane
