#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QTransform>
#include <vector>

#include "ui-kit/indicator/IndicatorLayer.h"

namespace morlane {

// What one layer shows at a moment: its animated properties and where its
// own coordinates land in the scene's root.
struct LayerState {
    const IndicatorLayer* layer = nullptr;
    int parent = -1;  // index in the evaluated list; -1 for the root
    double opacity = 1;
    double sceneOpacity = 1;  // times the ancestors' opacity
    LayerTransform transform;
    QPointF position;
    QPainterPath path;
    double strokeStart = 0;
    double strokeEnd = 1;
    // From the layer's bounds to the root's coordinates (y up).
    QTransform toScene;
};

// Evaluates a scene at `seconds` since its start: every layer in drawing
// order (a parent before its sublayers, earlier siblings first), root first.
// `states` is cleared and refilled, so a caller can reuse its storage.
void evaluateScene(const IndicatorLayer& scene, double seconds, std::vector<LayerState>& states);
std::vector<LayerState> evaluateScene(const IndicatorLayer& scene, double seconds);

// Applies one animation to a layer's state at `parentTime` (the scene's time
// for an attached animation, the group's time for a child).
void applyAnimation(const IndicatorAnimation& animation, double parentTime,
                    double inheritedDuration, LayerState& state);

}  // namespace morlane
