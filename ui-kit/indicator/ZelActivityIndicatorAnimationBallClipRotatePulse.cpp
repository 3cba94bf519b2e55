/*
 * Puts a scaling circle and a pair of turning arcs on the same centre. Both helpers receive one
 * timing curve and use one duration, so their cycles stay in step.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallClipRotatePulse.h"

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/SpinAnimation.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

namespace {

// Shared by the core and the arcs; giving them different values would let the two drift apart.
constexpr double kBallClipRotatePulseDuration = 1;

void addPulsingCore(const TimingFunction& timing, IndicatorLayer& layer, double width,
                    const QColor& color) {
    IndicatorAnimation scale = repeatForever(
        IndicatorAnimation::keyframes(KeyPath::scale, {0, 0.3, 1}, numbers({1, 0.3, 1})));
    // One curve for each side of the dip: the core shrinks for 0.3 seconds and grows back over
    // 0.7.
    scale.timingFunctions = perSegment(timing, 2);
    scale.duration = kBallClipRotatePulseDuration;

    // For a width of 40 the core is 20 across at rest and 6 at its smallest.
    const QSizeF coreSize(width / 2, width / 2);
    IndicatorLayer core = makeLayer(ZelActivityIndicatorShape::circle, coreSize, color);
    placeAt(core, centredOrigin(layer, coreSize));
    core.attach(scale);
    layer.addSublayer(std::move(core));
}

void addSpinningArcs(const TimingFunction& timing, IndicatorLayer& layer, QSizeF size,
                     const QColor& color) {
    IndicatorLayer arcs = makeLayer(ZelActivityIndicatorShape::ringTwoArcsVertical, size, color);
    placeAt(arcs, centredOrigin(layer, size));
    // The arcs are smallest at mid-cycle, 0.2 seconds after the core has reached its own minimum.
    arcs.attach(spinAnimation(kBallClipRotatePulseDuration, {0, kPi, kTwoPi}, timing));
    layer.addSublayer(std::move(arcs));
}

}  // namespace

void ZelActivityIndicatorAnimationBallClipRotatePulse::setUpAnimation(IndicatorLayer& layer,
                                                                      QSizeF size,
                                                                      const QColor& color) {
    const TimingFunction timing = TimingFunction::cubic(0.09f, 0.57f, 0.49f, 0.9f);
    addPulsingCore(timing, layer, size.width(), color);
    addSpinningArcs(timing, layer, size, color);
}

}  // namespace morlane
