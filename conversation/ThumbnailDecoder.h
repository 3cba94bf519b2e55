#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

class QImageReader;

namespace morlane {

// What a thumbnail may be drawn as; a request names the ones it accepts.
enum class ThumbnailType : unsigned {
    icon = 1U << 0,
    lowQualityThumbnail = 1U << 1,
    thumbnail = 1U << 2,
};
using ThumbnailTypes = unsigned;

constexpr ThumbnailTypes operator|(ThumbnailType a, ThumbnailType b) {
    return static_cast<unsigned>(a) | static_cast<unsigned>(b);
}
constexpr bool accepts(ThumbnailTypes types, ThumbnailType type) {
    return (types & static_cast<unsigned>(type)) != 0;
}

// The worker's answer: a picture of the file's content, or the name of its
// type's icon (drawn on the main thread, where icons may be touched), or an
// error text.
struct DecodedThumbnail {
    QImage image;
    QString iconName;
    QString genericIconName;
    QString error;

    bool isIcon() const { return image.isNull() && error.isEmpty(); }
};

// Largest picture, in pixels, whose header is accepted before decoding: a
// file that declares more is refused instead of filling the memory.
inline constexpr std::int64_t kThumbnailPixelBound = 100'000'000;

// Makes a thumbnail of the local file at `path` that fits `pixelSize`:
// images are read scaled (turned as their EXIF data says), PDFs show their
// first page, anything else names its type's icon. Safe on any thread; it
// makes QImages only.
DecodedThumbnail decodeThumbnail(const QString& path, QSize pixelSize, ThumbnailTypes types);

// The image of `reader`'s device, read scaled down to fit `pixelSize` (or,
// with KeepAspectRatioByExpanding, to cover it), or an error text. Headers past the pixel bound and
// decode failures are errors.
struct ReadImage {
    QImage image;
    QString error;
};
ReadImage readImageFitting(QImageReader& reader, QSize pixelSize,
                           Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

}  // namespace morlane
