#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Bytes.h"
#include "platform/MainThreadRelay.h"
#include "platform/Scheduler.h"
#include "store/ImageCache.h"
#include "store/ImageTarget.h"

namespace morlane {

// Shows images from URLs (remote icon addresses or local file URLs) in image
// views, through the image cache, with a placeholder until they arrive. Holds
// no state of a view beyond the request it is waiting for; called on the main
// thread, and shows images on the main thread.
class ImageLoader {
public:
    // The image of a remote URL, or none when the download fails. The
    // completion may run on any thread.
    using FetchCompletion = std::function<void(std::optional<Bytes>)>;
    using Fetch = std::function<void(const std::string& url, FetchCompletion)>;

    // How long icons shown as template images stay in the disk cache.
    static constexpr int templateCacheDays = 30;
    // The fade-in of an image that had to be loaded.
    static constexpr double fadeSeconds = 0.25;

    ImageLoader(ImageCache& cache, Fetch fetch, Scheduler& scheduler);

    // Loads the image and, once it arrives, shows it as a template image that
    // takes the view's tint colour. Kept 30 days. A failed load leaves the
    // placeholder.
    void setTemplateImage(const std::shared_ptr<ImageTarget>& view,
                          const std::optional<std::string>& url, const LoadedImage& placeholder);

    // Loads the image and shows it in its own colours. Kept `cacheDays` days.
    void setImage(const std::shared_ptr<ImageTarget>& view, const std::optional<std::string>& url,
                  const LoadedImage& placeholder, int cacheDays);

private:
    void load(const std::shared_ptr<ImageTarget>& view, const std::optional<std::string>& url,
              const LoadedImage& placeholder, int cacheDays, bool asTemplate);
    void fetchLater(const std::shared_ptr<ImageTarget>& view, std::uint64_t request,
                    const std::string& url, int cacheDays, bool asTemplate);
    void arrived(const std::weak_ptr<ImageTarget>& view, std::uint64_t request,
                 const std::optional<Bytes>& data, bool asTemplate);
    // Remembers the view's latest request and forgets views that are gone.
    std::uint64_t startRequest(const std::shared_ptr<ImageTarget>& view);

    ImageCache& cache_;
    Fetch fetch_;
    // A download may answer after the loader is gone: the answer then goes
    // nowhere.
    MainThreadRelay relay_;
    std::uint64_t nextRequest_ = 0;
    // The latest request of each view: a view reused for another URL (a
    // recycled cell) must not show the image of the one before.
    std::map<const ImageTarget*, std::pair<std::weak_ptr<ImageTarget>, std::uint64_t>> latest_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace morlane
