#include "conversation/LabelImageTarget.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>

#include "conversation/ThumbnailDecoder.h"
#include "platform/Console.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {

void LabelImageTarget::show(const LoadedImage& image) {
    if (!label_) return;
    QByteArray bytes(reinterpret_cast<const char*>(image.data.data()),
                     static_cast<int>(image.data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const qreal ratio = label_->devicePixelRatioF();
    ReadImage read = readImageFitting(reader, size_ * ratio);
    if (read.image.isNull()) {
        consoleLine("图片加载失败: " + read.error.toStdString());
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(
        read.image.scaled(size_ * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    if (image.isTemplate)
        pixmap = tintedPixmap(pixmap, label_->palette().color(QPalette::WindowText));
    pixmap.setDevicePixelRatio(ratio);
    label_->setPixmap(pixmap);
}

}  // namespace morlane
