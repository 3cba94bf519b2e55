/*
 * Runs thumbnail requests from the queue through a worker thread and back to the main thread. A
 * queued operation calls generateThumbnail, which fixes the pixel size, hands the decoding to the
 * pool and lets the relay carry the answer to the completion. Icons travel as names and become
 * images only in that last step. The operation counts as running until the worker finishes it,
 * which is how the queue's limit covers the decoding too.
 */
#include "conversation/ThumbnailGenerator.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPalette>
#include <QScreen>
#include <cmath>

#include "platform/FileUrl.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {

namespace {

double primaryScreenRatio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

// Called from the relayed answer, not from the worker, because typeIconImage uses QIcon and
// QPixmap. The error is tested first, as a failed result has no image either.
ThumbnailResult answerOf(const DecodedThumbnail& decoded, QSize pixelSize) {
    ThumbnailResult result;
    if (!decoded.error.isEmpty()) {
        result.error = decoded.error.toStdString();
    } else if (decoded.isIcon()) {
        result.image = typeIconImage(decoded.iconName, decoded.genericIconName, pixelSize);
        result.isIcon = true;
    } else {
        result.image = decoded.image;
    }
    return result;
}

}  // namespace

ThumbnailGenerator::ThumbnailGenerator(Scheduler& scheduler, std::function<double()> pixelRatio)
    : pixelRatio_(pixelRatio ? std::move(pixelRatio) : primaryScreenRatio),
      relay_(scheduler),
      queue_(scheduler, kConcurrentRequests) {
    // The pool is as wide as the queue's limit, so waiting happens in the queue, where a request
    // can still be cancelled.
    workers_.setMaxThreadCount(static_cast<int>(kConcurrentRequests));
}

ThumbnailGenerator::~ThumbnailGenerator() {
    // Answers still on their way go nowhere; the workers finish their file.
    relay_.close();
    workers_.waitForDone();
}

void ThumbnailGenerator::generateThumbnail(AsyncBlockOperation& operation, const std::string& url,
                                           ThumbnailTypes types, Completion completion,
                                           QSizeF size) {
    const double ratio = pixelRatio_();
    // Rounded up so the picture is not short of pixels: 33 points at a ratio of 1.5 are 49.5,
    // hence 50.
    const QSize pixelSize(static_cast<int>(std::ceil(size.width() * ratio)),
                          static_cast<int>(std::ceil(size.height() * ratio)));
    auto deliver = relay_.relay(
        [completion = std::move(completion), pixelSize](const DecodedThumbnail& decoded) {
            if (completion) completion(answerOf(decoded, pixelSize));
        });
    // Keeps the operation alive until the worker has called finish(). It must already be owned by
    // a shared_ptr, or shared_from_this throws.
    auto held = std::static_pointer_cast<AsyncBlockOperation>(operation.shared_from_this());
    if (!isFileUrl(url)) {
        DecodedThumbnail refused;
        refused.error = QStringLiteral("not a local file: %1").arg(QString::fromStdString(url));
        // A refusal takes the relay as well, so the completion gets it the same way as a decoded
        // answer.
        deliver(refused);
        held->finish();
        return;
    }
    const QString path = QString::fromStdString(pathFromFileUrl(url).string());
    workers_.start([held, deliver, path, pixelSize, types]() mutable {
        deliver(decodeThumbnail(path, pixelSize, types));
        held->finish();
    });
}

std::shared_ptr<AsyncBlockOperation> ThumbnailGenerator::request(std::string url, QSizeF size,
                                                                 ThumbnailTypes types,
                                                                 Completion completion) {
    // The pixel ratio is read when the operation starts, not when it is queued.
    return queue_.addOperation([this, url = std::move(url), size, types,
                                completion = std::move(completion)](AsyncBlockOperation& op) {
        generateThumbnail(op, url, types, completion, size);
    });
}

QImage typeIconImage(const QString& iconName, const QString& genericIconName, QSize pixelSize) {
    QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull()) icon = QIcon::fromTheme(genericIconName);
    // QIcon may return less than pixelSize when the theme has no icon that large.
    if (!icon.isNull()) return icon.pixmap(pixelSize).toImage();
    // No icon theme on the machine: the bundled document symbol in the
    // palette's text colour.
    const QPixmap shape = systemSymbol("doc").pixmap(pixelSize);
    return tintedPixmap(shape, QGuiApplication::palette().color(QPalette::WindowText)).toImage();
}

QImage typeIconForName(const QString& fileName, QSize pixelSize) {
    // MatchExtension looks at the name alone, so the file need not exist yet.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return typeIconImage(type.iconName(), type.genericIconName(), pixelSize);
}

}  // namespace morlane
