#include "library/HistoryIcons.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>

#include "store/ChatAssistant.h"
#include "store/ImageLoader.h"
#include "ui-kit/IconPicture.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {

namespace {

// Icons are drawn at 28 px; a sharp copy for a 2× screen and no more.
constexpr int keptSide = 56;

}  // namespace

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
    if (loader_)
        loader_->loadPicture<QImage>(
            url, cacheDays, [](const Bytes& bytes) { return decodeIconPicture(bytes, keptSide); },
            [self = QPointer(this), url](const std::optional<QImage>& picture) {
                // An icon that cannot be read keeps the placeholder.
                if (!self || !picture) return;
                self->icons_[url] = QIcon(QPixmap::fromImage(*picture));
                emit self->changed();
            });
    return placeholder_;
}

}  // namespace morlane
