#pragma once

#include <QColor>
#include <QImage>

#include "ui-kit/ColorScheme.h"

namespace morlane {

// The frosted background of toasts that bring no colour of their own. The
// desktop cannot blur what lies behind a widget, so the toast takes the
// host's pixels once, when it is presented, and draws them blurred under a
// veil of the scheme's colour.
class BlurView {
public:
    BlurView() = default;
    // Blurs `backdrop` (the host's pixels, at the host's size); the heavy
    // work is done at a quarter of the size, where a wide blur is cheap.
    explicit BlurView(const QImage& backdrop);

    // The veil over the blurred pixels, or the whole background when there
    // are none.
    static QColor tint(ColorScheme scheme);

    bool isEmpty() const { return blurred_.isNull(); }
    // The blurred pixels, at a quarter of the host's size.
    const QImage& blurred() const { return blurred_; }
    // How much smaller `blurred` is than the host.
    static constexpr int reduction = 4;

private:
    QImage blurred_;
};

// Three box blurs of `radius` across and down (close to a Gaussian), in
// place; the image must be in the premultiplied ARGB32 format.
void boxBlur(QImage& image, int radius);

}  // namespace morlane
