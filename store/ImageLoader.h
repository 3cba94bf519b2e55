#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/BackgroundQueue.h"
#include "platform/Bytes.h"
#include "platform/MainThreadRelay.h"
#include "platform/Scheduler.h"
#include "store/ImageCache.h"
#include "store/ImageTarget.h"

namespace morlane {

// Shows images from URLs (remote icon addresses or local file URLs) in image
// views, through the image cache, with a placeholder until they arrive; and
// hands decoded pictures to whoever keeps icons by address. A remote address
// is downloaded once however many ask for it meanwhile. Holds no state of a
// view beyond the request it is waiting for; called on the main thread, and
// answers on the main thread.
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
    // The threads that read files and the cache, store downloads and decode.
    static constexpr std::size_t workerCount = 2;

    ImageLoader(ImageCache& cache, Fetch fetch, Scheduler& scheduler);
    ~ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // Loads the image and, once it arrives, shows it as a template image that
    // takes the view's tint colour. Kept 30 days. A failed load leaves the
    // placeholder.
    void setTemplateImage(const std::shared_ptr<ImageTarget>& view,
                          const std::optional<std::string>& url, const LoadedImage& placeholder);

    // Loads the image and shows it in its own colours. Kept `cacheDays` days.
    void setImage(const std::shared_ptr<ImageTarget>& view, const std::optional<std::string>& url,
                  const LoadedImage& placeholder, int cacheDays);

    // The picture of `url` as `decode` makes it from the image's bytes, for
    // `done` on the main thread; none when the image cannot be had or
    // `decode` gives none. Nothing of this runs on the main thread: a local
    // file or the cache is read on a worker, else the address is downloaded
    // (kept `cacheDays` days) and `decode` runs on a worker too. `done` is
    // not called once the loader is gone.
    template <class Picture, class Decode, class Done>
    void loadPicture(const std::string& url, int cacheDays, Decode decode, Done done) {
        loadDecoded(
            url, cacheDays,
            [decode = std::move(decode)](const Bytes& bytes) -> Decoded {
                std::optional<Picture> picture = decode(bytes);
                if (!picture) return nullptr;
                return std::make_shared<const Picture>(std::move(*picture));
            },
            [done = std::move(done)](const Decoded& decoded) mutable {
                if (!decoded) return done(std::optional<Picture>());
                done(std::optional<Picture>(*static_cast<const Picture*>(decoded.get())));
            });
    }

    // The addresses being downloaded (until stored and shown) and the
    // pictures asked for and not yet answered: 0 when the loader is idle.
    std::size_t onTheirWay() const { return downloads_.size() + picturesOnTheirWay_; }

private:
    // A decoded picture of any type, or null; loadPicture gives it its type.
    using Decoded = std::shared_ptr<const void>;
    using Decoder = std::function<Decoded(const Bytes&)>;
    using Delivery = std::function<void(const Decoded&)>;
    using Downloaded = std::function<void(const std::shared_ptr<const Bytes>&)>;
    struct PictureRequest {
        Decoder decode;
        Delivery done;
    };

    void loadDecoded(const std::string& url, int cacheDays, Decoder decode, Delivery done);
    void readForPictures(const std::string& url, int cacheDays);
    void decodeForPictures(const std::string& url, const std::shared_ptr<const Bytes>& bytes);

    void load(const std::shared_ptr<ImageTarget>& view, const std::optional<std::string>& url,
              const LoadedImage& placeholder, int cacheDays, bool asTemplate);
    void arrived(const std::weak_ptr<ImageTarget>& view, std::uint64_t request,
                 const std::shared_ptr<const Bytes>& data, bool asTemplate);
    // Remembers the view's latest request and forgets views that are gone.
    std::uint64_t startRequest(const std::shared_ptr<ImageTarget>& view);

    // Downloads `url` once for all who ask before it has arrived; each is
    // answered on the main thread once the image is in the cache, with null
    // when it could not be had.
    void download(const std::string& url, int cacheDays, Downloaded then);
    void finishDownload(const std::string& url, const std::shared_ptr<const Bytes>& data);

    // Runs `work` on the main thread unless the loader has gone by then.
    template <class Work>
    auto onMainThread(Work work) {
        return relay_.relay(
            [alive = std::weak_ptr<bool>(alive_), work = std::move(work)](auto&&... args) mutable {
                if (alive.lock()) work(args...);
            });
    }

    ImageCache& cache_;
    Fetch fetch_;
    // A download may answer after the loader is gone: the answer then goes
    // nowhere.
    MainThreadRelay relay_;
    std::uint64_t nextRequest_ = 0;
    // The latest request of each view: a view reused for another URL (a
    // recycled cell) must not show the image of the one before.
    std::map<const ImageTarget*, std::pair<std::weak_ptr<ImageTarget>, std::uint64_t>> latest_;
    // Who waits for each address on its way: read, downloaded or decoded.
    std::map<std::string, std::vector<Downloaded>> downloads_;
    std::map<std::string, std::vector<PictureRequest>> pictures_;
    std::size_t picturesOnTheirWay_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last, so it goes first: the jobs still running finish while all they
    // use is there.
    BackgroundQueue workers_{workerCount};
};

}  // namespace morlane
