#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "ui-kit/indicator/ZelActivityIndicatorAnimationDelegate.h"

namespace morlane {

// The 32 busy animations; the case names are also their names as text.
enum class ZelActivityIndicatorType {
    blank = 0,
    ballPulse,
    ballGridPulse,
    ballClipRotate,
    squareSpin,
    ballClipRotatePulse,
    ballClipRotateMultiple,
    ballPulseRise,
    ballRotate,
    cubeTransition,
    ballZigZag,
    ballZigZagDeflect,
    ballTrianglePath,
    ballScale,
    lineScale,
    lineScaleParty,
    ballScaleMultiple,
    ballPulseSync,
    ballBeat,
    lineScalePulseOut,
    lineScalePulseOutRapid,
    ballScaleRipple,
    ballScaleRippleMultiple,
    ballSpinFadeLoader,
    lineSpinFadeLoader,
    triangleSkewSpin,
    pacman,
    ballGridBeat,
    semiCircleSpin,
    ballRotateChase,
    orbit,
    audioEqualizer,
};

// Every case in raw-value order, built once.
const std::vector<ZelActivityIndicatorType>& allIndicatorTypes();

// The case for a raw value; nothing outside 0...31.
std::optional<ZelActivityIndicatorType> indicatorTypeFromRawValue(int rawValue);

int rawValue(ZelActivityIndicatorType type);

// The case name, e.g. "ballClipRotatePulse".
QString caseName(ZelActivityIndicatorType type);

// The first case whose name equals `name` ignoring letter case (a whole-name
// match, never a prefix); nothing when none does.
std::optional<ZelActivityIndicatorType> indicatorTypeNamed(const QString& name);

// A new instance of the case's animation class on every call.
std::unique_ptr<ZelActivityIndicatorAnimationDelegate> createAnimation(
    ZelActivityIndicatorType type);

}  // namespace morlane
