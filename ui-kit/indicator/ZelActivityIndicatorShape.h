#pragma once

#include <QColor>
#include <QSizeF>

#include "ui-kit/indicator/IndicatorLayer.h"

namespace morlane {

// The figures the indicator animations are drawn with.
enum class ZelActivityIndicatorShape {
    circle,
    semicircle,
    ring,
    ringTwoArcsVertical,
    ringTwoArcsHorizontal,
    ringThreeQuarter,
    rectangle,
    triangle,
    line,
    pacman,
};

// A new layer drawing `shape` in a box of `size` at the origin (its frame is
// (0, 0, w, h)), filled or outlined in `color`.
IndicatorLayer makeLayer(ZelActivityIndicatorShape shape, QSizeF size, const QColor& color);

}  // namespace morlane
