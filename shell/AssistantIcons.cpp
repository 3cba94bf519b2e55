#include "shell/AssistantIcons.h"

#include <QPixmap>
#include <mutex>

#include "platform/FileIO.h"
#include "platform/FileUrl.h"
#include "store/ChatAssistant.h"
#include "store/ImageCache.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {

namespace {

constexpr int cacheDays = ImageLoader::templateCacheDays;

// The picture of the bytes, no larger than it is ever drawn; null when they
// are no image.
QImage decodeIcon(const Bytes& bytes) {
    QImage image;
    if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return {};
    constexpr int side = AssistantIcons::keptSide;
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

// What the workers and a download share with the icons: the cache, for as
// long as the icons are there.
struct AssistantIcons::Shared {
    std::mutex mutex;
    ImageCache* cache = nullptr;
};

// A worker's answer: the picture, or that the address must be downloaded.
struct AssistantIcons::Read {
    QImage picture;
    bool needsDownload = false;
};

AssistantIcons::AssistantIcons(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      placeholder_(templateIcon(loadImageAsset("icon_tag_placeholder"))),
      shared_(std::make_shared<Shared>()),
      relay_(services_.scheduler) {
    shared_->cache = &services_.cache;
    workers_.setMaxThreadCount(2);
}

AssistantIcons::~AssistantIcons() {
    relay_.close();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->cache = nullptr;
    }
    // Reading a file or the cache is short: the workers finish theirs.
    workers_.waitForDone();
}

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
    if (!url.empty() && (now == State::none || now == State::failed)) start(url);
    return current(url);
}

void AssistantIcons::start(const std::string& url) {
    states_[url] = State::loading;
    std::weak_ptr<bool> alive = alive_;
    auto deliver = relay_.relay([this, alive, url](const Read& read) {
        if (!alive.lock()) return;
        if (read.needsDownload) return download(url);
        finished(url, read.picture);
    });
    workers_.start([shared = shared_, url, deliver]() mutable {
        std::optional<Bytes> bytes;
        if (isFileUrl(url)) {
            try {
                bytes = readWholeFile(pathFromFileUrl(url));
            } catch (const FileError&) {
            }
            if (!bytes) return deliver(Read{});
        } else {
            std::lock_guard lock(shared->mutex);
            if (!shared->cache) return;
            bytes = shared->cache->image(url);
        }
        if (!bytes) return deliver(Read{.needsDownload = true});
        deliver(Read{.picture = decodeIcon(*bytes)});
    });
}

void AssistantIcons::download(const std::string& url) {
    if (!services_.fetch) return finished(url, {});
    std::weak_ptr<bool> alive = alive_;
    auto deliver = relay_.relay([this, alive, url](const Read& read) {
        if (alive.lock()) finished(url, read.picture);
    });
    services_.fetch(url, [shared = shared_, url, deliver](std::optional<Bytes> data) mutable {
        if (!data) return deliver(Read{});
        {
            std::lock_guard lock(shared->mutex);
            if (!shared->cache) return;
            shared->cache->store(url, *data, cacheDays);
        }
        // Decoded off the transport's thread, which has other answers to carry.
        QThreadPool::globalInstance()->start([data = std::move(*data), deliver]() mutable {
            deliver(Read{.picture = decodeIcon(data)});
        });
    });
}

void AssistantIcons::finished(const std::string& url, const QImage& picture) {
    // Unreadable or not there: the placeholder stays.
    if (picture.isNull()) {
        states_[url] = State::failed;
    } else {
        states_[url] = State::loaded;
        icons_[url] = templateIcon(QIcon(QPixmap::fromImage(picture)));
    }
    emit changed(QString::fromStdString(url));
}

}  // namespace morlane
