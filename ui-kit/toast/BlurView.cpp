/*
 * Provides the box blur used for toast shadows and for the blurred copy of the host behind a
 * toast. The copy is shrunk before it is blurred, so a small radius on few pixels does the work of
 * a large one on the host.
 */
#include "ui-kit/toast/BlurView.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace morlane {

namespace {

// One pass of a running-sum box blur over `count` pixels `stride` apart,
// edges extended.
void blurLine(QRgb* line, int count, int stride, int radius, std::vector<QRgb>& buffer) {
    // The line is written in place, so its old values are read from a copy. The caller passes the
    // buffer in to reuse its memory from line to line.
    buffer.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) buffer[static_cast<std::size_t>(i)] = line[i * stride];
    const auto at = [&](int i) {
        return buffer[static_cast<std::size_t>(std::clamp(i, 0, count - 1))];
    };
    const int window = 2 * radius + 1;
    std::uint32_t a = 0, r = 0, g = 0, b = 0;
    for (int i = -radius; i <= radius; ++i) {
        const QRgb p = at(i);
        a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p);
    }
    // Writes the average, then slides the window by one pixel, so the cost does not grow with the
    // radius. With radius 1, the values 0, 0, 70, 0, 0 become 0, 23, 23, 23, 0.
    for (int i = 0; i < count; ++i) {
        line[i * stride] = qRgba(static_cast<int>(r / window), static_cast<int>(g / window),
                                 static_cast<int>(b / window), static_cast<int>(a / window));
        const QRgb in = at(i + radius + 1), out = at(i - radius);
        // A difference may be negative; the unsigned sums wrap around and still end up right.
        a += qAlpha(in) - qAlpha(out), r += qRed(in) - qRed(out);
        g += qGreen(in) - qGreen(out), b += qBlue(in) - qBlue(out);
    }
}

}  // namespace

// The image must have 32 bits per pixel, as its bytes are read as `QRgb`. Premultiplied colours
// keep transparent pixels from darkening the edges.
void boxBlur(QImage& image, int radius) {
    if (radius <= 0 || image.isNull()) return;
    const int width = image.width(), height = image.height();
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    const int stride = image.bytesPerLine() / 4;
    std::vector<QRgb> buffer;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) blurLine(pixels + y * stride, width, 1, radius, buffer);
        for (int x = 0; x < width; ++x) blurLine(pixels + x, height, stride, radius, buffer);
    }
}

BlurView::BlurView(const QImage& backdrop) {
    if (backdrop.isNull()) return;
    // At least one pixel each way, so a tiny host does not scale down to a null image.
    const QSize small = (backdrop.size() / reduction).expandedTo(QSize(1, 1));
    blurred_ = backdrop.scaled(small, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // About 20 points of blur on the host.
    boxBlur(blurred_, 3);
}

QColor BlurView::tint(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(38, 38, 42, 200) : QColor(250, 250, 252, 190);
}

}  // namespace morlane
