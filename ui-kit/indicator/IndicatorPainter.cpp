#include "ui-kit/indicator/IndicatorPainter.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <optional>

#include "ui-kit/indicator/StrokeTrim.h"

namespace morlane {

namespace {

// Figures larger than this on the device are faded by the painter itself.
constexpr int kLargestScratch = 2048;
// Outlines kept at most; a painter serves one scene at a time.
constexpr std::size_t kLargestOutlineCache = 256;

QColor solid(QColor color) {
    color.setAlpha(255);
    return color;
}

// The alpha the layer's one colour carries; nothing when a fill and a stroke
// of different alpha overlap and cannot be faded as one.
std::optional<double> colourAlpha(const IndicatorLayer& layer) {
    if (layer.fillColor && layer.strokeColor &&
        layer.fillColor->alpha() != layer.strokeColor->alpha()) {
        return std::nullopt;
    }
    const QColor& colour = layer.fillColor ? *layer.fillColor : *layer.strokeColor;
    return colour.alphaF();
}

// The device pixels a figure may touch.
QRect deviceBox(const LayerState& state, const QTransform& toDevice) {
    const double margin = state.layer->strokeColor ? state.layer->lineWidth / 2 + 1 : 1;
    const QRectF figure = state.path.boundingRect().adjusted(-margin, -margin, margin, margin);
    return toDevice.mapRect(figure).toAlignedRect();
}

}  // namespace

void IndicatorPainter::paint(QPainter& painter, const std::vector<LayerState>& states,
                             double sceneHeight) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform flip(1, 0, 0, -1, 0, sceneHeight);
    const QTransform worldRoot = flip * painter.worldTransform();
    const QTransform deviceRoot = flip * painter.deviceTransform();
    const double opacity = painter.opacity();
    for (const LayerState& state : states) {
        const IndicatorLayer& layer = *state.layer;
        const double layerOpacity = opacity * state.sceneOpacity;
        if (state.path.isEmpty() || layerOpacity <= 0) continue;
        if (!layer.fillColor && !layer.strokeColor) continue;
        const std::optional<double> alpha = colourAlpha(layer);
        if (alpha && *alpha * layerOpacity < 1) {
            paintFaded(painter, state, state.toScene * deviceRoot, *alpha * layerOpacity);
        } else {
            painter.setWorldTransform(state.toScene * worldRoot);
            painter.setOpacity(layerOpacity);
            paintFigure(painter, state, false);
        }
    }
    painter.restore();
}

// Draws the layer's figure; `solidColours` drops the colours' own alpha,
// which the caller then applies when it lays the figure on.
void IndicatorPainter::paintFigure(QPainter& painter, const LayerState& state, bool solidColours) {
    const IndicatorLayer& layer = *state.layer;
    if (layer.fillColor) {
        painter.fillPath(state.path, solidColours ? solid(*layer.fillColor) : *layer.fillColor);
    }
    if (!layer.strokeColor || state.strokeStart >= state.strokeEnd) return;
    const QColor colour = solidColours ? solid(*layer.strokeColor) : *layer.strokeColor;
    if (state.strokeStart > 0 || state.strokeEnd < 1) {
        // Trimmed ends are cut square.
        QPen pen(colour, layer.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.strokePath(trimmedStroke(state.path, state.strokeStart, state.strokeEnd), pen);
    } else {
        painter.fillPath(strokeOutline(state), colour);
    }
}

// The outline a stroke of the layer's figure covers, in the layer's own
// coordinates (a transform scales the line with the figure).
const QPainterPath& IndicatorPainter::strokeOutline(const LayerState& state) {
    if (outlines_.size() > kLargestOutlineCache) outlines_.clear();
    Outline& kept = outlines_[state.layer];
    const double width = state.layer->lineWidth;
    if (kept.outline.isEmpty() || kept.lineWidth != width || kept.figure != state.path) {
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        stroker.setCapStyle(Qt::FlatCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        kept = {state.path, width, stroker.createStroke(state.path)};
    }
    return kept.outline;
}

void IndicatorPainter::paintFaded(QPainter& painter, const LayerState& state,
                                  const QTransform& toDevice, double opacity) {
    const QRect box = deviceBox(state, toDevice);
    if (box.isEmpty()) return;
    if (box.width() > kLargestScratch || box.height() > kLargestScratch) {
        painter.setWorldTransform(toDevice * painter.deviceTransform().inverted() *
                                  painter.worldTransform());
        painter.setOpacity(opacity);
        paintFigure(painter, state, true);
        return;
    }
    if (scratch_.width() < box.width() || scratch_.height() < box.height()) {
        scratch_ =
            QImage(box.size().expandedTo(scratch_.size()), QImage::Format_ARGB32_Premultiplied);
    }
    scratch_.fill(Qt::transparent);
    {
        QPainter figure(&scratch_);
        figure.setRenderHint(QPainter::Antialiasing);
        figure.setWorldTransform(toDevice * QTransform::fromTranslate(-box.x(), -box.y()));
        paintFigure(figure, state, true);
    }
    // Laid on pixel for pixel: the painter's whole transform is a translation.
    painter.setWorldTransform(QTransform());
    painter.setWorldTransform(QTransform::fromTranslate(box.x(), box.y()) *
                              painter.deviceTransform().inverted());
    painter.setOpacity(opacity);
    painter.drawImage(QPoint(0, 0), scratch_, QRect(QPoint(0, 0), box.size()));
}

}  // namespace morlane
