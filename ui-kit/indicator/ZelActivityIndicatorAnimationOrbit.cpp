/*
 * Draws a core that swells and shrinks, two halos that spread from it and a small satellite on a
 * circular path. Set-up first derives the core and satellite sizes from the width and stores them
 * in fields, which the add methods then read. Layers are appended from back to front, so the halos
 * lie behind the core.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationOrbit.h"

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

namespace {

// Rises steeply at first and then levels off; used for the fading of the halos.
TimingFunction easeOut() {
    return TimingFunction::cubic(0.19f, 1.0f, 0.22f, 1.0f);
}

IndicatorLayer centredCircle(const IndicatorLayer& layer, double side, const QColor& color) {
    IndicatorLayer circle = ball(side, color);
    placeAt(circle, centredOrigin(layer, QSizeF(side, side)));
    return circle;
}

}  // namespace

void ZelActivityIndicatorAnimationOrbit::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                        const QColor& color) {
    // The width is shared out as core, satellite and 1.5 cores of distance. A width of 110 gives
    // 110 / 2.75 = 40 for the core and 10 for the satellite. Both fields must be set before the
    // add calls below.
    coreSize_ = size.width() / (1 + satelliteCoreRatio + distanceRatio);
    satelliteSize_ = coreSize_ * satelliteCoreRatio;
    addHalo(layer, color, 0.45, {0, 0, 1.3, 2}, {0, 0.45, 1}, {0.8, 0.8, 0});
    addHalo(layer, color, 0.55, {0, 0, 1.3, 2.1}, {0, 0.55, 0.65, 1}, {0.7, 0.7, 0, 0});
    addCore(layer, color);
    addSatellite(layer, size.width(), color);
}

// A halo stays hidden until `scaleHold` of the cycle, then jumps to 1.3 of the
// core's size and widens while it fades.
void ZelActivityIndicatorAnimationOrbit::addHalo(IndicatorLayer& layer, const QColor& color,
                                                 double scaleHold,
                                                 std::initializer_list<double> scales,
                                                 std::initializer_list<double> fadeTimes,
                                                 std::initializer_list<double> fades) const {
    // The hold time appears twice so that the scale changes at once from 0 to 1.3. Until then the
    // zero scale hides the halo, although its opacity is already above 0.
    IndicatorAnimation scale = IndicatorAnimation::keyframes(
        KeyPath::scale, {0, scaleHold, scaleHold, 1}, numbers(scales));
    scale.timingFunction = TimingFunction::linear();
    scale.duration = duration;
    IndicatorAnimation fade =
        IndicatorAnimation::keyframes(KeyPath::opacity, fadeTimes, numbers(fades));
    fade.timingFunctions = {TimingFunction::linear(), easeOut()};
    fade.duration = duration;
    IndicatorAnimation group = IndicatorAnimation::group({scale, fade});
    group.duration = duration;

    IndicatorLayer halo = centredCircle(layer, coreSize_, color);
    halo.attach(repeatForever(group));
    layer.addSublayer(std::move(halo));
}

void ZelActivityIndicatorAnimationOrbit::addCore(IndicatorLayer& layer, const QColor& color) const {
    // The core reaches 1.3 at 0.45, just when the first halo appears at that same scale, and
    // starts to shrink at 0.55, when the second one does. It begins and ends at 1, so the cycle
    // repeats smoothly.
    IndicatorAnimation scale = repeatForever(IndicatorAnimation::keyframes(
        KeyPath::scale, {0, 0.45, 0.55, 1}, numbers({1, 1.3, 1.3, 1})));
    scale.timingFunctions = {TimingFunction::cubic(0.7f, 0.0f, 1.0f, 0.5f),
                             TimingFunction::linear(),
                             TimingFunction::cubic(0.0f, 0.7f, 0.5f, 1.0f)};
    scale.duration = duration;

    IndicatorLayer core = centredCircle(layer, coreSize_, color);
    core.attach(scale);
    layer.addSublayer(std::move(core));
}

// The satellite circles clockwise once per two pulses, from the top, with no
// jump between turns.
void ZelActivityIndicatorAnimationOrbit::addSatellite(IndicatorLayer& layer, double width,
                                                      const QColor& color) const {
    // The radius runs to the satellite's centre, so half its size is left out to keep its outer
    // edge on the width: (110 - 10) / 2 = 50.
    const IndicatorArc path{layer.bounds().center(), (width - satelliteSize_) / 2, 90, -270, true};
    IndicatorAnimation motion = repeatForever(IndicatorAnimation::alongArc(path));
    motion.duration = 2 * duration;

    IndicatorLayer satellite = ball(satelliteSize_, color);
    satellite.attach(motion);
    layer.addSublayer(std::move(satellite));
}

}  // namespace morlane
