#include "ui-kit/indicator/ZelActivityIndicatorAnimationAudioEqualizer.h"

#include "ui-kit/indicator/IndicatorLayout.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {

using namespace indicator;

namespace {

// The outline of a bar of `level` of the full height, standing on the bar
// layer's bottom edge.
std::vector<AnimationValue> levelOutlines(double lineSize, double height) {
    const double levels[] = {0, 0.7, 0.4, 0.05, 0.95, 0.3, 0.9, 0.4, 0.15, 0.18, 0.75, 0.01};
    std::vector<AnimationValue> outlines;
    for (double level : levels) {
        QPainterPath outline;
        outline.addRect(QRectF(0, 0, lineSize, level * height));
        outlines.emplace_back(outline);
    }
    return outlines;
}

}  // namespace

void ZelActivityIndicatorAnimationAudioEqualizer::setUpAnimation(IndicatorLayer& layer, QSizeF size,
                                                                 const QColor& color) {
    const double lineSize = size.width() / 9;
    const double x = (layer.bounds().width() - 7 * lineSize) / 2;
    const double y = (layer.bounds().height() - size.height()) / 2;
    const double durations[] = {4.3, 2.5, 1.7, 3.1};
    const std::vector<AnimationValue> outlines = levelOutlines(lineSize, size.height());

    for (int i = 0; i < 4; ++i) {
        // Evenly spaced levels, linear between them; the outline replaces the
        // bar's own pill shape while it runs.
        IndicatorAnimation animation =
            repeatForever(IndicatorAnimation::keyframes(KeyPath::path, {}, outlines));
        animation.duration = durations[i];
        IndicatorLayer bar =
            makeLayer(ZelActivityIndicatorShape::line, QSizeF(lineSize, size.height()), color);
        placeAt(bar, QPointF(x + 2 * lineSize * i, y));
        bar.attach(animation);
        layer.addSublayer(std::move(bar));
    }
}

}  // namespace morlane
