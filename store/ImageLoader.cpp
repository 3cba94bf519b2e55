/*
 * Brings images from URLs to views and to callers who want decoded pictures. A view's request
 * tries the local file or the cache on the calling thread and falls back to a download, while a
 * picture's request does its reading and decoding on workers. Both go through the same list of
 * downloads, so one fetch answers everyone waiting for an address. The maps and counters are
 * touched only on the main thread; workers return to it through onMainThread, which drops the work
 * once the loader is gone.
 */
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

// Missing bytes become a null pointer, which is how waiters learn of a failure; otherwise one
// buffer is handed to them all.
std::shared_ptr<const Bytes> shared(std::optional<Bytes> bytes) {
    if (!bytes) return nullptr;
    return std::make_shared<const Bytes>(std::move(*bytes));
}

}  // namespace

ImageLoader::ImageLoader(ImageCache& cache, Fetch fetch, Scheduler& scheduler)
    : cache_(cache), fetch_(std::move(fetch)), relay_(scheduler) {}

// A worker still running posts nothing more; the workers are waited for as
// members go.
ImageLoader::~ImageLoader() {
    relay_.close();
}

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

// Numbers rise across all views: one that asks for A (request 1) and then B (request 2) has 2 in
// latest_, so a late answer for A is dropped in arrived. The sweep removes entries of destroyed
// views, whose addresses new views may reuse.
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
            // Held weakly, so a slow download does not keep a discarded view alive.
            std::weak_ptr<ImageTarget> weakView = view;
            download(
                *url, cacheDays,
                [this, weakView, request, asTemplate](const std::shared_ptr<const Bytes>& data) {
                    arrived(weakView, request, data, asTemplate);
                });
            return;
        }
    }
    // Nothing to wait for: an earlier request of this view must not show.
    latest_.erase(view.get());
    // An image at hand replaces the placeholder at once, without a fade.
    if (ready) view->showImage(LoadedImage{std::move(*ready), asTemplate}, 0);
}

void ImageLoader::arrived(const std::weak_ptr<ImageTarget>& weakView, std::uint64_t request,
                          const std::shared_ptr<const Bytes>& data, bool asTemplate) {
    auto view = weakView.lock();
    if (!view) return;
    auto found = latest_.find(view.get());
    // No entry means a later load was settled at once, from a file, the cache or for want of a
    // URL; another number means a newer request is still waiting.
    if (found == latest_.end() || found->second.second != request) return;
    latest_.erase(found);
    if (data) view->showImage(LoadedImage{*data, asTemplate}, fadeSeconds);
}

void ImageLoader::download(const std::string& url, int cacheDays, Downloaded then) {
    auto& waiting = downloads_[url];
    waiting.push_back(std::move(then));
    // Only the first caller starts a fetch and later ones just join the list, so the first
    // caller's cacheDays decides how long the image is kept.
    if (waiting.size() > 1) return;
    // Without a way to download, remote images cannot be had.
    if (!fetch_) return finishDownload(url, nullptr);
    fetch_(url, onMainThread([this, url, cacheDays](const std::optional<Bytes>& data) {
               if (!data) return finishDownload(url, nullptr);
               // Kept as received, whether or not anyone still wants it; the
               // disk is written off the main thread.
               workers_.run([this, url, cacheDays, data = shared(data)] {
                   cache_.store(url, *data, cacheDays);
                   onMainThread([this, url, data] { finishDownload(url, data); })();
               });
           }));
}

void ImageLoader::finishDownload(const std::string& url, const std::shared_ptr<const Bytes>& data) {
    auto found = downloads_.find(url);
    if (found == downloads_.end()) return;
    auto waiting = std::move(found->second);
    // Erased before the calls, so a waiter that asks for the same address again starts a new
    // download instead of growing the list being walked.
    downloads_.erase(found);
    for (auto& then : waiting) then(data);
}

void ImageLoader::loadDecoded(const std::string& url, int cacheDays, Decoder decode,
                              Delivery done) {
    ++picturesOnTheirWay_;
    auto& waiting = pictures_[url];
    waiting.push_back(
        {std::move(decode), onMainThread([this, done = std::move(done)](const Decoded& decoded) {
             // Counted down first, so onTheirWay no longer includes this picture when done asks
             // for it.
             --picturesOnTheirWay_;
             done(decoded);
         })});
    if (waiting.size() == 1) readForPictures(url, cacheDays);
}

void ImageLoader::readForPictures(const std::string& url, int cacheDays) {
    workers_.run([this, url, cacheDays] {
        const bool local = isFileUrl(url);
        auto bytes = shared(local ? readLocalImage(url) : cache_.image(url));
        onMainThread([this, url, cacheDays, local, bytes] {
            // A local file that cannot be read is not to be had anywhere else.
            if (bytes || local || url.empty()) return decodeForPictures(url, bytes);
            // Joins a download that a view may already have started for this address.
            download(url, cacheDays, [this, url](const std::shared_ptr<const Bytes>& data) {
                decodeForPictures(url, data);
            });
        })();
    });
}

void ImageLoader::decodeForPictures(const std::string& url,
                                    const std::shared_ptr<const Bytes>& bytes) {
    auto found = pictures_.find(url);
    if (found == pictures_.end()) return;
    auto waiting = std::move(found->second);
    pictures_.erase(found);
    for (auto& request : waiting) {
        if (!bytes) {
            request.done(nullptr);
            continue;
        }
        // Each waiter brought its own decoder, so the bytes are decoded once per request, each in
        // its own job. Calling done from the worker is allowed because loadDecoded wrapped it in
        // onMainThread.
        workers_.run(
            [bytes, request = std::move(request)] { request.done(request.decode(*bytes)); });
    }
}

}  // namespace morlane
