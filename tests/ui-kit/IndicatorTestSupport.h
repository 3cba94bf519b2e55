#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <array>
#include <vector>

#include "ui-kit/indicator/IndicatorEvaluator.h"
#include "ui-kit/indicator/ZelActivityIndicatorType.h"

namespace morlane::test {

// A scene of `type` built for `size` in a container of `bounds`.
IndicatorLayer indicatorScene(ZelActivityIndicatorType type, QSizeF bounds, QSizeF size,
                              const QColor& color = Qt::black);

// The states of the container's own sublayers (not their children), in order.
std::vector<LayerState> topLayers(const IndicatorLayer& scene, double seconds);

// The states of the sublayers of state `parent` of a full evaluation.
std::vector<LayerState> childrenOf(const std::vector<LayerState>& states, int parent);

// Where the centre of a layer's bounds lands in the container (y up).
QPointF sceneCentre(const LayerState& state);

// y(x) of the cubic timing curve with these control points, solved for x by
// bisection: the reference the evaluator's curves are held to.
double cubicByBisection(const std::array<double, 4>& controlPoints, double x);

}  // namespace morlane::test
