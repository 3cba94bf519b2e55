#pragma once

#include <vector>

#include "ui-kit/indicator/IndicatorEvaluator.h"

class QPainter;

namespace morlane {

// Draws an evaluated scene with the painter's current transform as the
// scene's root. The scene's y axis points up: it is drawn through one flip
// about a root of `sceneHeight`, so a positive turn is counter-clockwise on
// screen and figures standing on y = 0 stand on the bottom edge.
void paintScene(QPainter& painter, const std::vector<LayerState>& states, double sceneHeight);

}  // namespace morlane
