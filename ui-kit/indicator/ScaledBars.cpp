/*
 * Lays out bars from left to right and gives each its own copy of one looping track.
 */
#include "ui-kit/indicator/ScaledBars.h"

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane::indicator {

void ScaledBars::addTo(IndicatorLayer& layer, QSizeF size, const QColor& color) const {
    // Five bars and their four gaps are 9 units, so a width of 90 gives bars 10 wide, starting 20
    // apart.
    const double lineSize = size.width() / units;
    const double step = 2 * lineSize;
    const QPointF origin = centredOrigin(layer, size);

    IndicatorAnimation animation = repeatForever(IndicatorAnimation::keyframes(
        keyPath, keyTimes, std::vector<AnimationValue>(values.begin(), values.end())));
    // Needs at least one key time, since the unsigned size would wrap below zero.
    animation.timingFunctions = perSegment(timing, keyTimes.size() - 1);
    animation.duration = durations.front();

    for (std::size_t i = 0; i < offsets.size(); ++i) {
        IndicatorLayer bar =
            makeLayer(ZelActivityIndicatorShape::line, QSizeF(lineSize, size.height()), color);
        placeAt(bar, origin + QPointF(step * double(i), 0));
        // A negative offset starts the bar partway through its cycle; a positive one leaves it
        // unanimated until then.
        animation.beginTime = offsets[i];
        if (durations.size() == offsets.size()) animation.duration = durations[i];
        bar.attach(animation);
        layer.addSublayer(std::move(bar));
    }
}

}  // namespace morlane::indicator
