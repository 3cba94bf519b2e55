/*
 * Hands out pictures by address: a loaded one at once, otherwise the placeholder while a single
 * load runs and later announces itself through changed.
 */
#include "library/IconPixmaps.h"

#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QtMath>

#include "store/ImageLoader.h"
#include "ui-kit/IconPicture.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {

namespace {

qreal screenScale() {
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

}  // namespace

IconPixmaps::IconPixmaps(ImageLoader* loader, int side, QObject* parent)
    : QObject(parent), loader_(loader), side_(side) {
    placeholder_ = loadImageAsset("icon_tag_placeholder").pixmap(QSize(side, side), screenScale());
}

IconPixmaps::~IconPixmaps() = default;

QPixmap IconPixmaps::pixmap(const std::string& url) {
    if (const auto found = loaded_.find(url); found != loaded_.end()) return found->second;
    // The address is noted before the load starts, so repaints meanwhile start no second one. A
    // failed address stays noted and is not tried again.
    if (!loader_ || url.empty() || !asked_.insert(url).second) return placeholder_;
    const qreal scale = screenScale();
    // Rounded up so the picture is never short of pixels: a side of 30 at scale 1.25 is 37.5, so
    // 38.
    const int pixels = qCeil(side_ * scale);
    loader_->loadPicture<QImage>(
        url, ImageLoader::templateCacheDays,
        [pixels](const Bytes& bytes) { return decodeIconPicture(bytes, pixels); },
        [self = QPointer(this), url, scale](const std::optional<QImage>& picture) {
            // One that cannot be read keeps the placeholder.
            if (!self || !picture) return;
            QPixmap drawn = QPixmap::fromImage(*picture);
            // Without the ratio the pixmap would be drawn at its pixel size, too large on a dense
            // screen.
            drawn.setDevicePixelRatio(scale);
            self->loaded_[url] = drawn;
            emit self->changed();
        });
    return placeholder_;
}

}  // namespace morlane
