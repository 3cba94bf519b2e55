/*
 * Turns a local file into a small picture, the name of an icon or an error text. decodeThumbnail
 * checks the file, takes the PDF or the image path by MIME type, and otherwise names the type's
 * icon. Which fields of the result are filled tells the outcome, so each path fills just its own.
 * readImageFitting holds the size check and the scaling for images and works on a reader its
 * caller supplies.
 */
#include "conversation/ThumbnailDecoder.h"

#include <poppler-qt6.h>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <memory>

namespace morlane {

namespace {

// Never enlarges: a source inside the box comes back as it is, and when covering, one side within
// the box is enough for that. Fitting 10000 x 10 into 100 x 100 gives 100 x 0, which expandedTo
// raises to 100 x 1.
QSize fitting(QSize source, QSize box, Qt::AspectRatioMode mode) {
    const bool covering = mode == Qt::KeepAspectRatioByExpanding;
    const bool smaller = covering
                             ? source.width() <= box.width() || source.height() <= box.height()
                             : source.width() <= box.width() && source.height() <= box.height();
    if (smaller) return source;
    return source.scaled(box, mode).expandedTo(QSize(1, 1));
}

DecodedThumbnail failure(QString text) {
    DecodedThumbnail result;
    result.error = std::move(text);
    return result;
}

DecodedThumbnail fromImage(const QString& path, QSize pixelSize) {
    QImageReader reader(path);
    ReadImage read = readImageFitting(reader, pixelSize);
    if (read.image.isNull()) return failure(read.error);
    DecodedThumbnail result;
    result.image = std::move(read.image);
    return result;
}

DecodedThumbnail fromPdf(const QString& path, QSize pixelSize) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked())
        return failure(QStringLiteral("cannot open the PDF document %1").arg(path));
    std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page) return failure(QStringLiteral("the PDF document %1 has no pages").arg(path));
    const QSizeF points = page->pageSizeF();
    if (points.width() <= 0 || points.height() <= 0)
        return failure(QStringLiteral("the first page of %1 has no size").arg(path));
    // Rendered straight at the size shown: a point is 1/72 inch.
    const double scale =
        std::min(pixelSize.width() / points.width(), pixelSize.height() / points.height());
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    // A page of 612 x 792 points for 200 x 200 pixels takes the smaller ratio, 200 / 792: about
    // 18.2 dpi and a picture of about 155 x 200. Small pages are enlarged the same way.
    QImage image = page->renderToImage(72.0 * scale, 72.0 * scale);
    if (image.isNull())
        return failure(QStringLiteral("cannot render the PDF document %1").arg(path));
    DecodedThumbnail result;
    result.image = std::move(image);
    return result;
}

// Leaves image and error empty, which is what makes isIcon() true.
DecodedThumbnail typeIcon(const QMimeType& type) {
    DecodedThumbnail result;
    result.iconName = type.iconName();
    result.genericIconName = type.genericIconName();
    return result;
}

}  // namespace

ReadImage readImageFitting(QImageReader& reader, QSize pixelSize, Qt::AspectRatioMode mode) {
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (!declared.isValid())
        return {{}, QStringLiteral("unreadable image header (%1)").arg(reader.errorString())};
    // Widened before multiplying: 100000 x 100000 would overflow an int.
    const std::int64_t pixels = std::int64_t{declared.width()} * declared.height();
    if (pixels > kThumbnailPixelBound)
        return {{},
                QStringLiteral("image of %1 x %2 pixels is too large")
                    .arg(declared.width())
                    .arg(declared.height())};
    // Turned a quarter, the picture's sides swap: fit the turned one.
    const bool turns = reader.transformation() & QImageIOHandler::TransformationRotate90;
    // The reader scales before it turns. A stored 4000 x 3000 that turns, wanted in 200 x 100, is
    // fitted into 100 x 200 as 100 x 75 and comes out as 75 x 100.
    const QSize box = turns ? pixelSize.transposed() : pixelSize;
    reader.setScaledSize(fitting(declared, box, mode));
    QImage image = reader.read();
    if (image.isNull())
        return {{}, QStringLiteral("cannot decode the image (%1)").arg(reader.errorString())};
    return {std::move(image), {}};
}

DecodedThumbnail decodeThumbnail(const QString& path, QSize pixelSize, ThumbnailTypes types) {
    const QFileInfo info(path);
    if (!info.exists()) return failure(QStringLiteral("no file at %1").arg(path));
    if (!info.isFile() || !info.isReadable())
        return failure(QStringLiteral("cannot read %1").arg(path));
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    const bool wantsPicture = accepts(types, ThumbnailType::thumbnail) ||
                              accepts(types, ThumbnailType::lowQualityThumbnail);
    // An empty size leaves nothing to draw into, so the request moves on to the icon. Once the PDF
    // or image path is taken, its error is the answer, even where an icon was accepted.
    if (wantsPicture && !pixelSize.isEmpty()) {
        if (type.inherits(QStringLiteral("application/pdf"))) return fromPdf(path, pixelSize);
        // An image type that no installed reader can handle gets its icon instead of an error.
        if (type.name().startsWith(QLatin1String("image/")) &&
            !QImageReader::imageFormat(path).isEmpty())
            return fromImage(path, pixelSize);
    }
    if (!accepts(types, ThumbnailType::icon))
        return failure(QStringLiteral("no thumbnail for %1").arg(path));
    return typeIcon(type);
}

}  // namespace morlane
