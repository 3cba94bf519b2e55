/*
 * Pins the indicator types' raw values and names to a literal list, then builds each type's layer
 * scene at awkward sizes and samples it over time. The first part walks the lookups in a circle,
 * from raw value to type to name and back. The second fails on any infinity or NaN in a layer's
 * opacity, transform, path bounds or stroke range.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui-kit/IndicatorTestSupport.h"
#include "ui-kit/indicator/ZelActivityIndicatorType.h"

namespace morlane {
namespace {

TEST(ZelActivityIndicatorType, RawValuesAndCaseNamesFollowTheTable) {
    // A name's index here is its expected raw value, so order matters as much as spelling: "blank"
    // is 0 and "audioEqualizer" is 31.
    const char* names[] = {
        "blank",
        "ballPulse",
        "ballGridPulse",
        "ballClipRotate",
        "squareSpin",
        "ballClipRotatePulse",
        "ballClipRotateMultiple",
        "ballPulseRise",
        "ballRotate",
        "cubeTransition",
        "ballZigZag",
        "ballZigZagDeflect",
        "ballTrianglePath",
        "ballScale",
        "lineScale",
        "lineScaleParty",
        "ballScaleMultiple",
        "ballPulseSync",
        "ballBeat",
        "lineScalePulseOut",
        "lineScalePulseOutRapid",
        "ballScaleRipple",
        "ballScaleRippleMultiple",
        "ballSpinFadeLoader",
        "lineSpinFadeLoader",
        "triangleSkewSpin",
        "pacman",
        "ballGridBeat",
        "semiCircleSpin",
        "ballRotateChase",
        "orbit",
        "audioEqualizer",
    };
    const auto& all = allIndicatorTypes();
    // Fatal, because the loop below indexes both lists with the same number.
    ASSERT_EQ(all.size(), std::size(names));
    for (int raw = 0; raw < int(std::size(names)); ++raw) {
        EXPECT_EQ(rawValue(all[std::size_t(raw)]), raw);
        const auto type = indicatorTypeFromRawValue(raw);
        ASSERT_TRUE(type.has_value());
        EXPECT_EQ(caseName(*type), QString::fromLatin1(names[raw]));
        // Upper-casing the name first shows that the lookup ignores letter case.
        EXPECT_EQ(indicatorTypeNamed(QString::fromLatin1(names[raw]).toUpper()), type);
    }
    EXPECT_EQ(&allIndicatorTypes(), &all) << "built once";
    // With 32 names the valid range is 0 to 31, so 32 is the first value past the end.
    for (int outside : {-1, 32, 1000}) EXPECT_FALSE(indicatorTypeFromRawValue(outside)) << outside;
}

bool finite(const QTransform& t) {
    for (double v :
         {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()}) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

TEST(ZelActivityIndicatorType, NoSizeMakesAnAnimationYieldNonNumbers) {
    // Zero, negative and almost-zero sides are where dividing by a length taken from the size
    // would give infinity or NaN.
    const QSizeF sizes[] = {{0, 0}, {3, 3}, {-5, -5}, {4, 4}, {8, 8}, {1e-9, 1e-9}};
    for (ZelActivityIndicatorType type : allIndicatorTypes()) {
        for (const QSizeF& size : sizes) {
            const IndicatorLayer scene = test::indicatorScene(type, {20, 20}, size);
            for (double seconds : {0.0, 0.3, 1.1, 2.9, 4.0}) {
                for (const LayerState& state : evaluateScene(scene, seconds)) {
                    const QRectF box = state.path.boundingRect();
                    ASSERT_TRUE(std::isfinite(state.opacity) && finite(state.toScene) &&
                                std::isfinite(box.width()) && std::isfinite(box.height()) &&
                                std::isfinite(state.strokeStart) && std::isfinite(state.strokeEnd))
                        << caseName(type).toStdString() << " at size " << size.width() << ", "
                        << seconds << " s";
                }
            }
        }
    }
}

}  // namespace
}  // namespace morlane
