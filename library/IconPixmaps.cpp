#include "library/IconPixmaps.h"

#include <QGuiApplication>
#include <QImage>

#include "store/ImageLoader.h"
#include "store/ImageTarget.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {

class IconPixmaps::Target final : public ImageTarget {
public:
    Target(IconPixmaps* owner, std::string url) : owner_(owner), url_(std::move(url)) {}
    void forget() { owner_ = nullptr; }

    // The list draws its own placeholder.
    void showPlaceholder(const LoadedImage&) override {}
    void showImage(const LoadedImage& image, double) override {
        if (!owner_) return;
        QImage decoded;
        if (!decoded.loadFromData(image.data.data(), static_cast<int>(image.data.size()))) return;
        owner_->arrived(url_, QPixmap::fromImage(decoded));
    }

private:
    IconPixmaps* owner_;
    std::string url_;
};

IconPixmaps::IconPixmaps(ImageLoader* loader, int side, QObject* parent)
    : QObject(parent), loader_(loader), side_(side) {
    const qreal scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    placeholder_ = loadImageAsset("icon_tag_placeholder").pixmap(QSize(side, side), scale);
}

IconPixmaps::~IconPixmaps() {
    for (auto& [url, target] : targets_) target->forget();
}

QPixmap IconPixmaps::pixmap(const std::string& url) {
    if (const auto found = loaded_.find(url); found != loaded_.end()) return found->second;
    if (loader_ && !url.empty() && !targets_.contains(url)) {
        auto target = std::make_shared<Target>(this, url);
        targets_.emplace(url, target);
        loader_->setTemplateImage(target, url, LoadedImage{});
    }
    return placeholder_;
}

void IconPixmaps::arrived(const std::string& url, const QPixmap& picture) {
    const qreal scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap scaled =
        picture.scaled(QSize(side_, side_) * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(scale);
    loaded_[url] = scaled;
    emit changed();
}

}  // namespace morlane
