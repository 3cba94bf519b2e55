#include "store/ImageLoader.h"

#include "platform/FileIO.h"
#include "platform/FileUrl.h"

namespace morlane {

namespace {

// Local files are read directly; they need neither the network nor the cache.
std::optional<Bytes> readLocalImage(const std::string& url) {
    try {
        return readWholeFile(pathFromFileUrl(url));
    } catch (const FileError&) {
        return std::nullopt;
    }
}

}  // namespace

ImageLoader::ImageLoader(ImageCache& cache, Fetch fetch, Scheduler& scheduler)
    : cache_(cache), fetch_(std::move(fetch)), relay_(scheduler) {}

void ImageLoader::setTemplateImage(const std::shared_ptr<ImageTarget>& view,
                                   const std::optional<std::string>& url,
                                   const LoadedImage& placeholder) {
    load(view, url, placeholder, templateCacheDays, true);
}

void ImageLoader::setImage(const std::shared_ptr<ImageTarget>& view,
                           const std::optional<std::string>& url, const LoadedImage& placeholder,
                           int cacheDays) {
    load(view, url, placeholder, cacheDays, false);
}

std::uint64_t ImageLoader::startRequest(const std::shared_ptr<ImageTarget>& view) {
    std::erase_if(latest_, [](const auto& entry) { return entry.second.first.expired(); });
    const auto request = ++nextRequest_;
    latest_[view.get()] = {view, request};
    return request;
}

void ImageLoader::load(const std::shared_ptr<ImageTarget>& view,
                       const std::optional<std::string>& url, const LoadedImage& placeholder,
                       int cacheDays, bool asTemplate) {
    const auto request = startRequest(view);
    view->showPlaceholder(placeholder);
    std::optional<Bytes> ready;
    if (url && isFileUrl(*url)) {
        ready = readLocalImage(*url);
    } else if (url) {
        ready = cache_.image(*url);
        if (!ready) {
            fetchLater(view, request, *url, cacheDays, asTemplate);
            return;
        }
    }
    // Nothing to wait for: an earlier request of this view must not show.
    latest_.erase(view.get());
    // An image at hand replaces the placeholder at once, without a fade.
    if (ready) view->showImage(LoadedImage{std::move(*ready), asTemplate}, 0);
}

void ImageLoader::fetchLater(const std::shared_ptr<ImageTarget>& view, std::uint64_t request,
                             const std::string& url, int cacheDays, bool asTemplate) {
    std::weak_ptr<ImageTarget> weakView = view;
    std::weak_ptr<bool> alive = alive_;
    fetch_(url, relay_.relay([this, alive, weakView, request, url, cacheDays,
                              asTemplate](const std::optional<Bytes>& data) {
        if (!alive.lock()) return;
        // Kept as received, whether or not the view still wants it.
        if (data) cache_.store(url, *data, cacheDays);
        arrived(weakView, request, data, asTemplate);
    }));
}

void ImageLoader::arrived(const std::weak_ptr<ImageTarget>& weakView, std::uint64_t request,
                          const std::optional<Bytes>& data, bool asTemplate) {
    auto view = weakView.lock();
    if (!view) return;
    auto found = latest_.find(view.get());
    if (found == latest_.end() || found->second.second != request) return;
    latest_.erase(found);
    if (data) view->showImage(LoadedImage{*data, asTemplate}, fadeSeconds);
}

}  // namespace morlane
