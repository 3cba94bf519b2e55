#pragma once

#include <QColor>
#include <QSizeF>

#include "ui-kit/indicator/IndicatorLayer.h"

namespace morlane::indicator {

// Two balls in the centre that cross on mirrored zig-zag paths, one cycle of
// `duration` seconds, run forward and back when `autoreverses`.
void addZigZagBalls(IndicatorLayer& layer, QSizeF size, const QColor& color, double duration,
                    bool autoreverses);

}  // namespace morlane::indicator
