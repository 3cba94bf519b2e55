/*
 * Shows a dot sliding left into a mouth that opens and closes. Each helper builds a two-track
 * group, places its shape from the width and the layer's bounds, and appends it with the group
 * repeating. The mouth's cycle is half as long as the dot's, so it bites twice for each slide.
 */
#include "ui-kit/indicator/ZelActivityIndicatorAnimationPacman.h"

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

namespace {

// Only the width counts, for the vertical placement too.
void addDot(IndicatorLayer& layer, double w, const QColor& color) {
    // With w = 60 the dot is 12 wide, starts 48 from the figure's left edge and slides 30 to stop
    // at 18, over the mouth, which spans 0 to 40.
    IndicatorAnimation slide = IndicatorAnimation::basic(KeyPath::translationX, 0.0, -w / 2);
    slide.duration = 1;
    IndicatorAnimation fade = IndicatorAnimation::basic(KeyPath::opacity, 1.0, 0.7);
    fade.duration = 1;
    IndicatorAnimation group = IndicatorAnimation::group({slide, fade});
    group.timingFunction = TimingFunction::linear();
    group.duration = 1;

    const double side = w / 5;
    const QRectF bounds = layer.bounds();
    IndicatorLayer dot = ball(side, color);
    // The figure of width w is centred in the bounds, and the dot starts flush with its right
    // edge.
    placeAt(dot, QPointF((bounds.width() - w) / 2 + w - side, (bounds.height() - side) / 2));
    dot.attach(repeatForever(group));
    layer.addSublayer(std::move(dot));
}

void addMouth(IndicatorLayer& layer, double w, const QColor& color) {
    const auto timing = perSegment(TimingFunction::defaultCurve(), 2);
    // Drawing the outline from 0.125 to 0.875 leaves a quarter of it out, which is the open mouth.
    // Halfway through, the range is 0 to 1 and the mouth is shut, so both tracks need the same key
    // times and curves.
    IndicatorAnimation start = IndicatorAnimation::keyframes(KeyPath::strokeStart, {0, 0.5, 1},
                                                             numbers({0.125, 0, 0.125}));
    IndicatorAnimation end =
        IndicatorAnimation::keyframes(KeyPath::strokeEnd, {0, 0.5, 1}, numbers({0.875, 1, 0.875}));
    for (IndicatorAnimation* track : {&start, &end}) {
        track->timingFunctions = timing;
        track->duration = 0.5;
    }
    IndicatorAnimation group = IndicatorAnimation::group({start, end});
    group.duration = 0.5;

    const double side = 2 * w / 3;
    const QRectF bounds = layer.bounds();
    IndicatorLayer mouth = makeLayer(ZelActivityIndicatorShape::pacman, QSizeF(side, side), color);
    // Flush with the figure's left edge, leaving the right third for the incoming dot.
    placeAt(mouth, QPointF((bounds.width() - w) / 2, (bounds.height() - side) / 2));
    mouth.attach(repeatForever(group));
    layer.addSublayer(std::move(mouth));
}

}  // namespace

void ZelActivityIndicatorAnimationPacman::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                         const QColor& color) {
    // The mouth goes on top of the dot it eats.
    addDot(layer, size.width(), color);
    addMouth(layer, size.width(), color);
}

}  // namespace morlane
