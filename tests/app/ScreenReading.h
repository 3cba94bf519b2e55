#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <optional>

namespace morlane::test {

// Reading a screenshot as a person reads the screen: which colours text and
// its background have, and where a piece of the program shows.

// The contrast ratio of two colours as the web's accessibility guidelines
// define it, from 1 (the same) to 21 (black on white).
double contrastRatio(QRgb a, QRgb b);

// How readable what is drawn in an area is: the colour most of its pixels
// have (the paper), and of the colours drawn on it in more than a speck,
// the one that stands out most (the ink: the cores of the glyphs).
struct InkOnPaper {
    QRgb paper = 0;
    QRgb ink = 0;
    double contrast = 1;
    // The shares of the area's pixels in the paper's colour, and in any
    // other colour.
    double paperShare = 0;
    double inkShare = 0;
};
InkOnPaper measureInk(const QImage& image, const QRect& area);

// Where a web view of `size` shows in `image`: a rectangle of that size,
// set off from what is beside and above it, all of one colour (the page's
// margins; the corners may be rounded as the reply box's are) but for
// `textInside` (in the view's own coordinates), preferably
// with something drawn there. Nothing when no such rectangle shows.
std::optional<QRect> findView(const QImage& image, QSize size, const QRect& textInside);

// The bounding box of an error toast's red bell in `area` of `image`; empty
// when no such red shows there. (Red, not the orange of the user's avatar.)
QRect findBell(const QImage& image, const QRect& area);

// The relative luminance of a colour, 0 for black to 1 for white.
double luminance(QRgb colour);

}  // namespace morlane::test
