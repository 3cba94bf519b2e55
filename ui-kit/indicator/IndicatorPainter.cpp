#include "ui-kit/indicator/IndicatorPainter.h"

#include <QPainter>
#include <QPen>

#include "ui-kit/indicator/StrokeTrim.h"

namespace morlane {

namespace {

void paintLayer(QPainter& painter, const LayerState& state) {
    const IndicatorLayer& layer = *state.layer;
    if (layer.fillColor) painter.fillPath(state.path, *layer.fillColor);
    if (!layer.strokeColor || state.strokeStart >= state.strokeEnd) return;
    // Trimmed ends are cut square.
    QPen pen(*layer.strokeColor, layer.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.strokePath(state.strokeStart > 0 || state.strokeEnd < 1
                           ? trimmedStroke(state.path, state.strokeStart, state.strokeEnd)
                           : state.path,
                       pen);
}

}  // namespace

void paintScene(QPainter& painter, const std::vector<LayerState>& states, double sceneHeight) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform root = QTransform(1, 0, 0, -1, 0, sceneHeight) * painter.worldTransform();
    const double opacity = painter.opacity();
    for (const LayerState& state : states) {
        if (state.path.isEmpty() || state.sceneOpacity <= 0) continue;
        painter.setWorldTransform(state.toScene * root);
        painter.setOpacity(opacity * state.sceneOpacity);
        paintLayer(painter, state);
    }
    painter.restore();
}

}  // namespace morlane
