#include "library/HistoryIcons.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QPointer>

#include "store/ChatAssistant.h"
#include "store/ImageLoader.h"
#include "store/ImageTarget.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {

// Hands what the loader shows for one address back to the icons, as long
// as they are there.
class HistoryIcons::Target final : public ImageTarget {
public:
    Target(HistoryIcons& icons, std::string url) : icons_(&icons), url_(std::move(url)) {}

    void showPlaceholder(const LoadedImage&) override {}
    void showImage(const LoadedImage& image, double) override {
        if (!icons_) return;
        icons_->arrived(url_, QByteArray(reinterpret_cast<const char*>(image.data.data()),
                                         static_cast<qsizetype>(image.data.size())));
    }

private:
    QPointer<HistoryIcons> icons_;
    std::string url_;
};

HistoryIcons::HistoryIcons(ImageLoader* loader, const BundleTexts& bundle, QObject* parent)
    : QObject(parent),
      loader_(loader),
      bundle_(bundle),
      placeholder_(loadImageAsset("icon_tag_placeholder")) {}

HistoryIcons::~HistoryIcons() = default;

QIcon HistoryIcons::icon(const ChatAssistant& assistant) {
    const std::string url = assistant.iconURL(bundle_);
    if (const auto found = icons_.find(url); found != icons_.end()) return found->second;
    icons_.emplace(url, placeholder_);
    if (loader_) {
        auto target = std::make_shared<Target>(*this, url);
        targets_.emplace(url, target);
        // A local file or a cached image is shown within this call.
        loader_->setImage(target, url, LoadedImage{}, cacheDays);
    }
    return icons_.at(url);
}

void HistoryIcons::arrived(const std::string& url, const QByteArray& bytes) {
    QImage image;
    // An icon that cannot be read keeps the placeholder.
    if (!image.loadFromData(bytes)) return;
    // Icons are drawn at 28 px; keep a sharp copy for a 2× screen and no more.
    constexpr int side = 56;
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    icons_[url] = QIcon(QPixmap::fromImage(image));
    emit changed();
}

}  // namespace morlane
