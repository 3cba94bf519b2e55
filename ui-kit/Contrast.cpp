/*
 * Measures how well one colour reads on another and picks a hint colour for a field. Colours with
 * alpha are flattened by composited() first, because luminance() looks at red, green and blue
 * alone.
 */
#include "ui-kit/Contrast.h"

#include <algorithm>
#include <cmath>

namespace morlane {

namespace {

// Turns one sRGB component from 0 to 1 into linear light, which is what the weights in luminance()
// apply to.
double channel(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// How much of the text colour a toned-down hint keeps.
constexpr double kHintShare = 0.6;

}  // namespace

double luminance(const QColor& colour) {
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

QColor composited(const QColor& over, const QColor& base) {
    const double a = over.alphaF();
    const auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    return QColor::fromRgbF(static_cast<float>(mix(over.redF(), base.redF())),
                            static_cast<float>(mix(over.greenF(), base.greenF())),
                            static_cast<float>(mix(over.blueF(), base.blueF())));
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter; 0.05 keeps
    // the divisor above zero for black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readablePlaceholder(const QPalette& palette, QPalette::ColorGroup group) {
    const QColor base = palette.color(group, QPalette::Base);
    const QColor own = palette.color(group, QPalette::PlaceholderText);
    if (contrastRatio(composited(own, base), base) >= kHintContrast) return own;
    QColor toned = palette.color(group, QPalette::Text);
    // Scales the alpha the text already has: 0.5 becomes 0.3. Blending then gives an opaque
    // colour.
    toned.setAlphaF(static_cast<float>(kHintShare * toned.alphaF()));
    return composited(toned, base);
}

}  // namespace morlane
