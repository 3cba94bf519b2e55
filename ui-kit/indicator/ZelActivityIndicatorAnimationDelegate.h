#pragma once

#include <QColor>
#include <QSizeF>

#include "ui-kit/indicator/IndicatorLayer.h"

namespace morlane {

// One busy animation. Set-up appends the animation's layers, with their
// animations attached, to `layer` (the view's area, whose bounds it centres
// on) and returns; it never removes layers, and nothing runs per frame.
class ZelActivityIndicatorAnimationDelegate {
public:
    virtual ~ZelActivityIndicatorAnimationDelegate() = default;
    virtual void setUpAnimation(IndicatorLayer& layer, QSizeF size, const QColor& color) = 0;
};

}  // namespace morlane
