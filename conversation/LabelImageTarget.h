#pragma once

#include <QPointer>
#include <QSize>

#include "store/ImageTarget.h"

class QLabel;

namespace morlane {

// An image label as the image loader sees it: pictures are read at the
// label's size (within the decoder's bounds) and drawn crisp at the screen's
// scale; one that cannot be read leaves what the label shows. Forgets a
// label that has gone.
class LabelImageTarget final : public ImageTarget {
public:
    LabelImageTarget(QLabel& label, QSize size) : label_(&label), size_(size) {}

    void showPlaceholder(const LoadedImage& placeholder) override { show(placeholder); }
    void showImage(const LoadedImage& image, double) override { show(image); }

private:
    void show(const LoadedImage& image);

    QPointer<QLabel> label_;
    QSize size_;
};

}  // namespace morlane
