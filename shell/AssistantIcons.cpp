/*
 * Keeps a load state and a finished icon for each address, with one placeholder shared by all that
 * have none. `icon` starts a load if needed and answers at once with what is there; the loader's
 * callback later ends in `finished`, which stores the outcome and emits `changed`, so a view can
 * ask again.
 */
#include "shell/AssistantIcons.h"

#include <QPixmap>

#include "store/ChatAssistant.h"
#include "store/ImageLoader.h"
#include "ui-kit/IconPicture.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {

AssistantIcons::AssistantIcons(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      placeholder_(templateIcon(loadImageAsset("icon_tag_placeholder"))) {}

AssistantIcons::~AssistantIcons() = default;

std::string AssistantIcons::urlOf(const ChatAssistant& assistant) const {
    return assistant.iconURL(services_.bundle);
}

AssistantIcons::State AssistantIcons::state(const std::string& url) const {
    const auto found = states_.find(url);
    return found == states_.end() ? State::none : found->second;
}

QIcon AssistantIcons::current(const std::string& url) const {
    const auto found = icons_.find(url);
    return found == icons_.end() ? placeholder_ : found->second;
}

QIcon AssistantIcons::icon(const std::string& url) {
    const State now = state(url);
    // An assistant without an address never starts a load: its state stays `none` and it gets the
    // placeholder.
    if (!url.empty() && (now == State::none || now == State::failed)) start(url);
    return current(url);
}

void AssistantIcons::start(const std::string& url) {
    // Set before the loader is called, so asking again meanwhile starts no second load.
    states_[url] = State::loading;
    services_.images.loadPicture<QImage>(
        url, ImageLoader::templateCacheDays,
        [](const Bytes& bytes) { return decodeIconPicture(bytes, keptSide); },
        [this, alive = std::weak_ptr<bool>(alive_), url](const std::optional<QImage>& picture) {
            // `alive_` dies with this object, so a late picture is dropped instead of reaching a
            // destroyed `this`.
            if (alive.lock()) finished(url, picture);
        });
}

void AssistantIcons::finished(const std::string& url, const std::optional<QImage>& picture) {
    // Unreadable or not there: the placeholder stays.
    if (!picture) {
        states_[url] = State::failed;
    } else {
        states_[url] = State::loaded;
        icons_[url] = templateIcon(QIcon(QPixmap::fromImage(*picture)));
    }
    emit changed(QString::fromStdString(url));
}

}  // namespace morlane
