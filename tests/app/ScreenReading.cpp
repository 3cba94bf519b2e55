#include "tests/app/ScreenReading.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace morlane::test {

namespace {

// Fewer pixels than this of one colour are anti-aliasing or a stray dot,
// not a colour text is drawn in.
constexpr int speck = 12;

// The reply box's corners are rounded by this many pixels at most.
constexpr int kCornerRadius = 8;

QRgb opaque(QRgb colour) {
    return colour | 0xff000000u;
}

}  // namespace

double luminance(QRgb colour) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

double contrastRatio(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

InkOnPaper measureInk(const QImage& image, const QRect& area) {
    InkOnPaper found;
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty()) return found;
    std::map<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[opaque(image.pixel(x, y))];
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most) {
            most = count;
            found.paper = colour;
        }
    const double pixels = double(inside.width()) * inside.height();
    found.paperShare = most / pixels;
    found.inkShare = 1 - found.paperShare;
    found.ink = found.paper;
    for (const auto& [colour, count] : counts) {
        if (count < speck) continue;
        const double ratio = contrastRatio(colour, found.paper);
        if (ratio > found.contrast) {
            found.contrast = ratio;
            found.ink = colour;
        }
    }
    return found;
}

std::optional<QRect> findView(const QImage& image, QSize size, const QRect& textInside) {
    const int w = size.width();
    const int h = size.height();
    if (w < 2 || h < 2) return std::nullopt;
    const auto at = [&](int x, int y) { return opaque(image.pixel(x, y)); };
    const QRect text = textInside.intersected(QRect(QPoint(), size));
    // The reply box rounds its corners, and the view shows inside them: the
    // squares of the corners' radius are left out.
    const int r = std::min({kCornerRadius, w / 2, h / 2});
    const auto inCorner = [&](int i, int j) {
        return (i < r || i >= w - r) && (j < r || j >= h - r);
    };
    // Everything of the view but its text is the page's margin.
    const auto marginsAre = [&](int x, int y, QRgb margin) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                if (!text.contains(i, j) && !inCorner(i, j) && at(x + i, y + j) != margin)
                    return false;
        return true;
    };
    std::optional<QRect> blank;
    for (int y = 0; y + h <= image.height(); ++y) {
        for (int x = 0; x + w <= image.width(); ++x) {
            const QRgb margin = at(x + r, y);
            if (at(x + w - 1 - r, y) != margin || at(x + r, y + h - 1) != margin ||
                at(x + w - 1 - r, y + h - 1) != margin || at(x, y + r) != margin ||
                at(x + w - 1, y + h - 1 - r) != margin)
                continue;
            // The view's edges: what is beside and above it differs. (Below
            // it may come a row of the same colour.)
            const bool setOff = x > 0 && y > 0 && x + w < image.width() &&
                                at(x - 1, y + h / 2) != margin && at(x + w, y + h / 2) != margin &&
                                at(x + w / 2, y - 1) != margin;
            if (!setOff || !marginsAre(x, y, margin)) continue;
            const QRect view(x, y, w, h);
            // Text drawn in the margin's own colour leaves the view blank:
            // kept, to be told, while a view with its text showing is looked
            // for further.
            if (measureInk(image, text.translated(x, y)).inkShare > 0.01) return view;
            if (!blank) blank = view;
        }
    }
    return blank;
}

QRect findBell(const QImage& image, const QRect& area) {
    QRect bell;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            // The named reds of light and dark; the avatar's orange has
            // almost no blue.
            if (qRed(c) > 200 && qGreen(c) < 100 && qBlue(c) > 35 && qBlue(c) < 100 &&
                std::abs(qGreen(c) - qBlue(c)) < 30)
                bell |= QRect(x, y, 1, 1);
        }
    return bell;
}

}  // namespace morlane::test
