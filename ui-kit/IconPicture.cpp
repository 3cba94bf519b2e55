/*
 * Decodes image bytes, limits the size and converts to premultiplied ARGB, a format QPainter draws
 * quickly.
 */
#include "ui-kit/IconPicture.h"

namespace morlane {

std::optional<QImage> decodeIconPicture(const Bytes& bytes, int side) {
    QImage image;
    if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return std::nullopt;
    // With a side of 128, 512 by 256 becomes 128 by 64; smaller pictures are not enlarged.
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace morlane
