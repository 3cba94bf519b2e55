#pragma once

#include <QImage>
#include <vector>

#include "ui-kit/indicator/IndicatorEvaluator.h"

class QPainter;

namespace morlane {

// Draws evaluated scenes with the painter's current transform as the scene's
// root. The scene's y axis points up: it is drawn through one flip about a
// root of `sceneHeight`, so a positive turn is counter-clockwise on screen and
// figures standing on y = 0 stand on the bottom edge.
//
// A layer that is partly transparent is drawn opaque into a scratch image and
// laid on with its opacity: the raster engine blends translucent fills through
// worker threads, which costs ten times the drawing of a small figure.
class IndicatorPainter {
public:
    void paint(QPainter& painter, const std::vector<LayerState>& states, double sceneHeight);

private:
    void paintFaded(QPainter& painter, const LayerState& state, const QTransform& toDevice,
                    double opacity);

    QImage scratch_;
};

}  // namespace morlane
