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
inline IndicatorLayer indicatorScene(ZelActivityIndicatorType type, QSizeF bounds, QSizeF size,
                                     const QColor& color = Qt::black) {
    IndicatorLayer scene;
    scene.frame = QRectF(QPointF(0, 0), bounds);
    createAnimation(type)->setUpAnimation(scene, size, color);
    return scene;
}

// The states of the sublayers of state `parent` of a full evaluation.
inline std::vector<LayerState> childrenOf(const std::vector<LayerState>& states, int parent) {
    std::vector<LayerState> children;
    for (const LayerState& state : states) {
        if (state.parent == parent) children.push_back(state);
    }
    return children;
}

// The states of the container's own sublayers (not their children), in order.
inline std::vector<LayerState> topLayers(const IndicatorLayer& scene, double seconds) {
    return childrenOf(evaluateScene(scene, seconds), 0);
}

// Where the centre of a layer's bounds lands in the container (y up).
inline QPointF sceneCentre(const LayerState& state) {
    return state.toScene.map(state.layer->bounds().center());
}

namespace detail {

inline double bezier(double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

}  // namespace detail

// y(x) of the cubic timing curve with these control points, solved for x by
// bisection: the reference the evaluator's curves are held to.
inline double cubicByBisection(const std::array<double, 4>& p, double x) {
    double low = 0, high = 1;
    for (int i = 0; i < 100; ++i) {
        const double mid = (low + high) / 2;
        (detail::bezier(p[0], p[2], mid) < x ? low : high) = mid;
    }
    return detail::bezier(p[1], p[3], (low + high) / 2);
}

}  // namespace morlane::test
