/*
 * Helpers for the indicator tests: they build an indicator's scene, pick layer states out of an
 * evaluated one, and solve easing curves independently.
 */
#include "tests/ui-kit/IndicatorTestSupport.h"

namespace morlane::test {

IndicatorLayer indicatorScene(ZelActivityIndicatorType type, QSizeF bounds, QSizeF size,
                              const QColor& color) {
    IndicatorLayer scene;
    scene.frame = QRectF(QPointF(0, 0), bounds);
    createAnimation(type)->setUpAnimation(scene, size, color);
    return scene;
}

std::vector<LayerState> childrenOf(const std::vector<LayerState>& states, int parent) {
    std::vector<LayerState> children;
    for (const LayerState& state : states) {
        // Parents are indices into the states, so grandchildren are left out. The copies keep
        // their order.
        if (state.parent == parent) children.push_back(state);
    }
    return children;
}

std::vector<LayerState> topLayers(const IndicatorLayer& scene, double seconds) {
    // State 0 is the scene's root.
    return childrenOf(evaluateScene(scene, seconds), 0);
}

QPointF sceneCentre(const LayerState& state) {
    return state.toScene.map(state.layer->bounds().center());
}

namespace {

double bezier(double a, double b, double t) {
    const double u = 1 - t;
    // The curve runs from 0 to 1, so the start point's term vanishes and the end point's is just
    // t³.
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

}  // namespace

double cubicByBisection(const std::array<double, 4>& p, double x) {
    // Finds the t whose x matches, then returns the y there. p holds x1, y1, x2, y2; x must rise
    // with t, as it does for x1 and x2 within 0 to 1.
    double low = 0, high = 1;
    for (int i = 0; i < 100; ++i) {
        const double mid = (low + high) / 2;
        (bezier(p[0], p[2], mid) < x ? low : high) = mid;
    }
    return bezier(p[1], p[3], (low + high) / 2);
}

}  // namespace morlane::test
