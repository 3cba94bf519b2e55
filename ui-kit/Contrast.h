#pragma once

#include <QColor>
#include <QPalette>

namespace morlane {

// The relative luminance of an opaque colour, from 0 (black) to 1 (white),
// as the web's accessibility guidelines define it.
double luminance(const QColor& colour);

// `over` painted on the opaque `base`, as the screen shows it.
QColor composited(const QColor& over, const QColor& base);

// The contrast ratio of two opaque colours by their relative luminance, from
// 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// The contrast a hint text needs on its field to be read without effort.
inline constexpr double kHintContrast = 3.0;

// The colour of hint texts (placeholders, descriptions) on the palette's
// base: its own placeholder colour when that reads, else its text colour
// toned down towards the base. Palettes made by hand often set the text and
// base of a dark scheme and leave the light scheme's placeholder, a dark
// gray nobody can read on a dark field.
QColor readablePlaceholder(const QPalette& palette, QPalette::ColorGroup group = QPalette::Active);

}  // namespace morlane
