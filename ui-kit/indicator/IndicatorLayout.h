#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <initializer_list>
#include <vector>

#include "ui-kit/indicator/IndicatorAnimation.h"
#include "ui-kit/indicator/IndicatorLayer.h"

// What the animation classes share: the constants they compute with and the
// steps every one of them takes.
namespace morlane::indicator {

// π as a single-precision number rounded toward zero, and the multiples the
// animations turn by, each computed in single precision.
inline constexpr float kPi = 3.1415925f;
inline constexpr float kTwoPi = 6.283185f;
inline constexpr float kHalfPi = 1.5707963f;
inline constexpr float kQuarterPi = 0.78539813f;
inline constexpr float kThreeHalvesPi = 4.712389f;

// The origin that centres an extent of `size` in the container's bounds.
QPointF centredOrigin(const IndicatorLayer& container, QSizeF size);

// Sets the repeat count that keeps an animation going for the layer's life.
IndicatorAnimation repeatForever(IndicatorAnimation animation);

// A filled disc of side `side` at the origin.
IndicatorLayer ball(double side, const QColor& color);

// Ball `index` of a row of balls of side `side`, `spacing` apart, laid across
// the width of `size` centred in the container, centred vertically.
QPointF rowBallOrigin(const IndicatorLayer& container, QSizeF size, double side, double spacing,
                      int index);

// Ball `index` (row by row from the bottom, 0 to 8) of a 3 × 3 grid of balls
// filling `size` centred in the container, 2 apart.
QPointF gridBallOrigin(const IndicatorLayer& container, QSizeF size, int index);

// Key-frame values that are plain numbers.
std::vector<AnimationValue> numbers(std::initializer_list<double> values);

// Moves a layer's frame so its origin is `origin`, keeping its size.
void placeAt(IndicatorLayer& layer, QPointF origin);

}  // namespace morlane::indicator
