#pragma once

#include "ui-kit/indicator/ZelActivityIndicatorAnimationDelegate.h"

namespace morlane {

// Four bars jumping between fixed levels, grounded on the bottom edge.
class ZelActivityIndicatorAnimationAudioEqualizer final
    : public ZelActivityIndicatorAnimationDelegate {
public:
    void setUpAnimation(IndicatorLayer& layer, QSizeF size, const QColor& color) override;
};

}  // namespace morlane
