#pragma once

#include <QImage>
#include <QPainterPath>
#include <unordered_map>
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
// Outlines of untrimmed strokes are kept from frame to frame, as their
// figures rarely change.
class IndicatorPainter {
public:
    void paint(QPainter& painter, const std::vector<LayerState>& states, double sceneHeight);

private:
    struct Outline {
        QPainterPath figure;
        double lineWidth = 0;
        QPainterPath outline;
    };

    void paintFigure(QPainter& painter, const LayerState& state, bool solidColours);
    void paintFaded(QPainter& painter, const LayerState& state, const QTransform& toDevice,
                    double opacity);
    const QPainterPath& strokeOutline(const LayerState& state);

    QImage scratch_;
    std::unordered_map<const IndicatorLayer*, Outline> outlines_;
};

}  // namespace morlane
