#pragma once

#include <QColor>
#include <QSizeF>
#include <vector>

#include "ui-kit/indicator/IndicatorAnimation.h"
#include "ui-kit/indicator/IndicatorLayer.h"

namespace morlane::indicator {

// A row of pill-shaped bars, one bar's width apart, each scaled by the same
// key frames with its own begin time (and, when given, its own duration).
struct ScaledBars {
    int units;  // the width is this many bar widths: bars and gaps
    KeyPath keyPath;
    std::vector<double> keyTimes;
    std::vector<double> values;
    TimingFunction timing;
    std::vector<double> durations;  // one for all, or one per bar
    std::vector<double> offsets;    // one per bar

    void addTo(IndicatorLayer& layer, QSizeF size, const QColor& color) const;
};

}  // namespace morlane::indicator
