/*
 * Ties each indicator type to its name and to the class that animates it, through one constant
 * table indexed by the enum's raw value. Names, raw-value checks, the list of types and the
 * creation of animations all read that table, so they agree as long as its rows follow the enum's
 * order. Looking up by name walks the types in that order, while the other lookups go straight to
 * a row. The table holds no animation objects, just functions that build them, so nothing is
 * constructed until one is asked for.
 */
#include "ui-kit/indicator/ZelActivityIndicatorType.h"

#include <array>

#include "ui-kit/indicator/ZelActivityIndicatorAnimationAudioEqualizer.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallBeat.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallClipRotate.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallClipRotateMultiple.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallClipRotatePulse.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallGridBeat.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallGridPulse.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallPulse.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallPulseRise.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallPulseSync.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallRotate.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallRotateChase.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallScale.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallScaleMultiple.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallScaleRipple.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallScaleRippleMultiple.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallSpinFadeLoader.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallTrianglePath.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallZigZag.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBallZigZagDeflect.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationBlank.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationCubeTransition.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationLineScale.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationLineScaleParty.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationLineScalePulseOut.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationLineScalePulseOutRapid.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationLineSpinFadeLoader.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationOrbit.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationPacman.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationSemiCircleSpin.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationSquareSpin.h"
#include "ui-kit/indicator/ZelActivityIndicatorAnimationTriangleSkewSpin.h"

namespace morlane {

namespace {

using Factory = std::unique_ptr<ZelActivityIndicatorAnimationDelegate> (*)();

// Gives every animation class the same function signature by returning it as a pointer to the
// shared base, which lets the table hold them all in one column. The class needs a constructor
// that takes no arguments.
template <typename Animation>
std::unique_ptr<ZelActivityIndicatorAnimationDelegate> make() {
    return std::make_unique<Animation>();
}

// One row of the table. A row's position is its type's raw value, so a new enum case needs a row
// at the matching position and a larger array size. A row in the wrong place would still compile
// but would give the wrong name and animation. If the size grew without a new row, the last entry
// would hold null pointers.
struct TypeEntry {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to; this is what allows the
    // table to be constexpr.
    Factory create;
};

// In raw-value order.
constexpr std::array<TypeEntry, 32> kTypes{{
    {"blank", [] { return make<ZelActivityIndicatorAnimationBlank>(); }},
    {"ballPulse", [] { return make<ZelActivityIndicatorAnimationBallPulse>(); }},
    {"ballGridPulse", [] { return make<ZelActivityIndicatorAnimationBallGridPulse>(); }},
    {"ballClipRotate", [] { return make<ZelActivityIndicatorAnimationBallClipRotate>(); }},
    {"squareSpin", [] { return make<ZelActivityIndicatorAnimationSquareSpin>(); }},
    {"ballClipRotatePulse",
     [] { return make<ZelActivityIndicatorAnimationBallClipRotatePulse>(); }},
    {"ballClipRotateMultiple",
     [] { return make<ZelActivityIndicatorAnimationBallClipRotateMultiple>(); }},
    {"ballPulseRise", [] { return make<ZelActivityIndicatorAnimationBallPulseRise>(); }},
    {"ballRotate", [] { return make<ZelActivityIndicatorAnimationBallRotate>(); }},
    {"cubeTransition", [] { return make<ZelActivityIndicatorAnimationCubeTransition>(); }},
    {"ballZigZag", [] { return make<ZelActivityIndicatorAnimationBallZigZag>(); }},
    {"ballZigZagDeflect", [] { return make<ZelActivityIndicatorAnimationBallZigZagDeflect>(); }},
    {"ballTrianglePath", [] { return make<ZelActivityIndicatorAnimationBallTrianglePath>(); }},
    {"ballScale", [] { return make<ZelActivityIndicatorAnimationBallScale>(); }},
    {"lineScale", [] { return make<ZelActivityIndicatorAnimationLineScale>(); }},
    {"lineScaleParty", [] { return make<ZelActivityIndicatorAnimationLineScaleParty>(); }},
    {"ballScaleMultiple", [] { return make<ZelActivityIndicatorAnimationBallScaleMultiple>(); }},
    {"ballPulseSync", [] { return make<ZelActivityIndicatorAnimationBallPulseSync>(); }},
    {"ballBeat", [] { return make<ZelActivityIndicatorAnimationBallBeat>(); }},
    {"lineScalePulseOut", [] { return make<ZelActivityIndicatorAnimationLineScalePulseOut>(); }},
    {"lineScalePulseOutRapid",
     [] { return make<ZelActivityIndicatorAnimationLineScalePulseOutRapid>(); }},
    {"ballScaleRipple", [] { return make<ZelActivityIndicatorAnimationBallScaleRipple>(); }},
    {"ballScaleRippleMultiple",
     [] { return make<ZelActivityIndicatorAnimationBallScaleRippleMultiple>(); }},
    {"ballSpinFadeLoader", [] { return make<ZelActivityIndicatorAnimationBallSpinFadeLoader>(); }},
    {"lineSpinFadeLoader", [] { return make<ZelActivityIndicatorAnimationLineSpinFadeLoader>(); }},
    {"triangleSkewSpin", [] { return make<ZelActivityIndicatorAnimationTriangleSkewSpin>(); }},
    {"pacman", [] { return make<ZelActivityIndicatorAnimationPacman>(); }},
    {"ballGridBeat", [] { return make<ZelActivityIndicatorAnimationBallGridBeat>(); }},
    {"semiCircleSpin", [] { return make<ZelActivityIndicatorAnimationSemiCircleSpin>(); }},
    {"ballRotateChase", [] { return make<ZelActivityIndicatorAnimationBallRotateChase>(); }},
    {"orbit", [] { return make<ZelActivityIndicatorAnimationOrbit>(); }},
    {"audioEqualizer", [] { return make<ZelActivityIndicatorAnimationAudioEqualizer>(); }},
}};

// Uses the raw value directly as the index, for example 4 for squareSpin and 26 for pacman. The
// index is not checked here, so the type must be a declared case; numbers from outside should
// first pass through indicatorTypeFromRawValue.
const TypeEntry& entry(ZelActivityIndicatorType type) {
    return kTypes[static_cast<std::size_t>(type)];
}

}  // namespace

const std::vector<ZelActivityIndicatorType>& allIndicatorTypes() {
    // The list is filled on the first call and kept for the rest of the program, so the returned
    // reference stays valid. The language makes the initialisation of a local static happen once
    // even when threads race to it.
    static const std::vector<ZelActivityIndicatorType> types = [] {
        std::vector<ZelActivityIndicatorType> all;
        // Counts over the table rather than naming cases, so the list grows with the table.
        for (std::size_t i = 0; i < kTypes.size(); ++i) {
            all.push_back(static_cast<ZelActivityIndicatorType>(i));
        }
        return all;
    }();
    return types;
}

std::optional<ZelActivityIndicatorType> indicatorTypeFromRawValue(int rawValue) {
    // The range is checked before the cast, so 31 gives audioEqualizer while 32 and -1 give
    // nothing. The table size is cast to int to keep the comparison signed.
    if (rawValue < 0 || rawValue >= static_cast<int>(kTypes.size())) return std::nullopt;
    return static_cast<ZelActivityIndicatorType>(rawValue);
}

// The inverse of indicatorTypeFromRawValue: a value from here converts back to the same type.
int rawValue(ZelActivityIndicatorType type) {
    return static_cast<int>(type);
}

// The table's names are plain ASCII, so reading them as Latin-1 loses nothing.
QString caseName(ZelActivityIndicatorType type) {
    return QString::fromLatin1(entry(type).name);
}

std::optional<ZelActivityIndicatorType> indicatorTypeNamed(const QString& name) {
    for (ZelActivityIndicatorType type : allIndicatorTypes()) {
        // Compares the whole string, so "PACMAN" finds pacman but "ball" finds nothing. An empty
        // name finds nothing either, as no row has an empty name. QLatin1String wraps the table's
        // text without first building a QString for each row.
        if (name.compare(QLatin1String(entry(type).name), Qt::CaseInsensitive) == 0) return type;
    }
    return std::nullopt;
}

// The caller owns the result. Nothing is cached, so two calls for one type give independent
// objects.
std::unique_ptr<ZelActivityIndicatorAnimationDelegate> createAnimation(
    ZelActivityIndicatorType type) {
    return entry(type).create();
}

}  // namespace morlane
