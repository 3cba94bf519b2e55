#include "ui-kit/indicator/IndicatorEvaluator.h"

#include <cmath>
#include <optional>

#include "ui-kit/indicator/AnimationValues.h"

namespace morlane {

namespace {

// What a lone animation without a duration of its own lasts.
constexpr double kDefaultDuration = 0.25;

// The fraction of its current cycle an animation has reached, or nothing
// while it does not apply: before its begin time (nothing fills backwards)
// and after its active time (nothing fills forwards either).
std::optional<double> cycleProgress(const IndicatorAnimation& animation, double parentTime,
                                    double duration) {
    const double local = parentTime - animation.beginTime;
    if (local < 0 || !(duration > 0)) return std::nullopt;
    const double cycle = animation.autoreverses ? 2 * duration : duration;
    const double repeats = animation.repeatCount > 0 ? animation.repeatCount : 1;
    // In doubles: a repeat count near the largest float overflows any integer.
    if (local >= cycle * repeats) return std::nullopt;
    double within = std::fmod(local, cycle);
    if (within > duration) within = cycle - within;
    double progress = within / duration;
    if (animation.timingFunction) progress = animation.timingFunction->map(progress);
    return progress;
}

void applyKeyframes(const IndicatorAnimation& animation, double progress, LayerState& state) {
    if (animation.motionArc) {
        applyValue(animation.keyPath, animation.motionArc->pointAt(progress), state);
        return;
    }
    if (const auto value = valueAtProgress(animation, progress)) {
        applyValue(animation.keyPath, *value, state);
    }
}

}  // namespace

void applyAnimation(const IndicatorAnimation& animation, double parentTime,
                    double inheritedDuration, LayerState& state) {
    const double duration = animation.duration > 0 ? animation.duration : inheritedDuration;
    const auto progress = cycleProgress(animation, parentTime, duration);
    if (!progress) return;
    if (!animation.isGroup()) {
        applyKeyframes(animation, *progress, state);
        return;
    }
    // Children see the group's mapped time and take its duration when they
    // have none of their own.
    const double groupTime = *progress * duration;
    for (const IndicatorAnimation& child : animation.animations) {
        applyAnimation(child, groupTime, duration, state);
    }
}

namespace {

LayerState baseState(const IndicatorLayer& layer, int parent) {
    LayerState state;
    state.layer = &layer;
    state.parent = parent;
    state.opacity = layer.opacity;
    state.transform = layer.transform;
    state.position = layer.frame.center();
    state.path = layer.path;
    state.strokeStart = layer.strokeStart;
    state.strokeEnd = layer.strokeEnd;
    return state;
}

// The map from a layer's bounds into its parent: about the layer's centre
// (anchor), then to its position.
QTransform toParent(const LayerState& state) {
    const QSizeF size = state.layer->frame.size();
    return QTransform::fromTranslate(-size.width() / 2, -size.height() / 2) *
           state.transform.toQTransform() *
           QTransform::fromTranslate(state.position.x(), state.position.y());
}

// A parent's sublayer transform turns its children about the parent's centre.
QTransform sublayerMap(const IndicatorLayer& parent) {
    if (parent.sublayerTransform.isIdentity()) return QTransform();
    const QPointF centre = parent.bounds().center();
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * parent.sublayerTransform *
           QTransform::fromTranslate(centre.x(), centre.y());
}

void visit(const IndicatorLayer& layer, int parent, double seconds,
           std::vector<LayerState>& states) {
    LayerState state = baseState(layer, parent);
    if (layer.animation) applyAnimation(*layer.animation, seconds, kDefaultDuration, state);
    state.toScene = toParent(state);
    state.sceneOpacity = state.opacity;
    if (parent >= 0) {
        const LayerState& above = states[static_cast<std::size_t>(parent)];
        state.toScene = state.toScene * sublayerMap(*above.layer) * above.toScene;
        state.sceneOpacity *= above.sceneOpacity;
    }
    states.push_back(std::move(state));
    const int index = static_cast<int>(states.size()) - 1;
    for (const IndicatorLayer& sublayer : layer.sublayers) visit(sublayer, index, seconds, states);
}

}  // namespace

void evaluateScene(const IndicatorLayer& scene, double seconds, std::vector<LayerState>& states) {
    states.clear();
    visit(scene, -1, seconds, states);
}

std::vector<LayerState> evaluateScene(const IndicatorLayer& scene, double seconds) {
    std::vector<LayerState> states;
    evaluateScene(scene, seconds, states);
    return states;
}

}  // namespace morlane
