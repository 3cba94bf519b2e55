#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>
#include <optional>
#include <vector>

#include "ui-kit/indicator/IndicatorAnimation.h"

namespace morlane {

// A layer's transform in parts. Each point of the layer is scaled, then
// turned, then moved, about the layer's centre, whatever order the parts were
// set in; a whole matrix, when set, replaces the parts.
struct LayerTransform {
    double scaleX = 1;
    double scaleY = 1;
    double rotationZ = 0;  // radians, counter-clockwise
    double translationX = 0;
    double translationY = 0;
    std::optional<QTransform> matrix;

    // The transform about the origin, acting on row vectors.
    QTransform toQTransform() const;
};

// One layer of an indicator scene, in y-up coordinates: a figure (or none, for
// a plain container), how it is painted, where it sits in its parent, and the
// one animation attached to it. A scene is its root layer: the view's area.
struct IndicatorLayer {
    QRectF frame;  // in the parent's coordinates; its centre is the layer's position
    QPainterPath path;
    std::optional<QColor> fillColor;
    std::optional<QColor> strokeColor;
    double lineWidth = 1;
    double opacity = 1;
    double strokeStart = 0;
    double strokeEnd = 1;
    LayerTransform transform;
    // Turns the sublayers about this layer's centre.
    QTransform sublayerTransform;
    std::vector<IndicatorLayer> sublayers;
    // The layer's animation; attaching copies it, so one animation object can
    // be changed between layers without touching those already given it.
    std::optional<IndicatorAnimation> animation;

    QRectF bounds() const { return QRectF(QPointF(0, 0), frame.size()); }
    void addSublayer(IndicatorLayer layer) { sublayers.push_back(std::move(layer)); }
    void attach(const IndicatorAnimation& attached) { animation = attached; }
};

}  // namespace morlane
