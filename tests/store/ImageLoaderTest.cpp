#include "store/ImageLoader.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/FileUrl.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempDir.h"

namespace morlane::test {
namespace {

using namespace std::chrono_literals;

// Records what the view was told to show, in order.
class RecordingView : public ImageTarget {
public:
    struct Shown {
        LoadedImage image;
        bool placeholder;
        double fade;
        bool operator==(const Shown&) const = default;
    };
    void showPlaceholder(const LoadedImage& image) override { shown.push_back({image, true, 0}); }
    void showImage(const LoadedImage& image, double fade) override {
        shown.push_back({image, false, fade});
    }
    std::vector<Shown> shown;
};

const LoadedImage placeholder{toBytes("placeholder"), false};
const std::string iconUrl = "https://icons.example/star.png";

class ImageLoaderTest : public ::testing::Test {
protected:
    ImageLoader makeLoader(ImageCache& cache) {
        return ImageLoader(
            cache,
            [this](const std::string& url, ImageLoader::FetchCompletion done) {
                requested.push_back(url);
                pending.push_back(std::move(done));
            },
            scheduler);
    }

    // Delivers the oldest outstanding download and runs the main thread.
    void deliver(std::optional<Bytes> data) {
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(std::move(data));
        scheduler.runPending();
    }

    TempDir temp;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point(1000h);
    ImageCache cache{temp / "images", [this] { return now; }};
    ManualScheduler scheduler;
    std::vector<std::string> requested;
    std::vector<ImageLoader::FetchCompletion> pending;
    ImageLoader loader = makeLoader(cache);
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
};

TEST_F(ImageLoaderTest, WithoutAUrlThePlaceholderStays) {
    loader.setImage(view, std::nullopt, placeholder, 30);
    EXPECT_EQ(view->shown, (std::vector<RecordingView::Shown>{{placeholder, true, 0}}));
    EXPECT_TRUE(requested.empty());
}

TEST_F(ImageLoaderTest, ALoadedImageFadesInAsTemplateOrInItsOwnColours) {
    loader.setTemplateImage(view, iconUrl, placeholder);
    auto plain = std::make_shared<RecordingView>();
    loader.setImage(plain, "https://icons.example/moon.png", placeholder, 30);
    ASSERT_EQ(view->shown.size(), 1u);
    deliver(toBytes("star"));
    deliver(toBytes("moon"));
    EXPECT_EQ(view->shown.back(), (RecordingView::Shown{{toBytes("star"), true}, false, 0.25}));
    EXPECT_EQ(plain->shown.back(), (RecordingView::Shown{{toBytes("moon"), false}, false, 0.25}));
}

TEST_F(ImageLoaderTest, AFailedDownloadLeavesThePlaceholderAndCachesNothing) {
    loader.setTemplateImage(view, iconUrl, placeholder);
    deliver(std::nullopt);
    EXPECT_EQ(view->shown.size(), 1u);
    EXPECT_FALSE(cache.image(iconUrl));
    loader.setTemplateImage(view, iconUrl, placeholder);
    EXPECT_EQ(requested.size(), 2u);
}

TEST_F(ImageLoaderTest, ImagesArriveOnTheMainThreadOnly) {
    loader.setImage(view, iconUrl, placeholder, 30);
    std::thread([&] { pending.front()(toBytes("star")); }).join();
    EXPECT_EQ(view->shown.size(), 1u);
    scheduler.runPending();
    EXPECT_EQ(view->shown.size(), 2u);
}

TEST_F(ImageLoaderTest, ADownloadThatAnswersAfterTheLoaderIsGoneChangesNothing) {
    auto shortLived = std::make_unique<ImageLoader>(
        cache,
        [this](const std::string&, ImageLoader::FetchCompletion done) {
            pending.push_back(std::move(done));
        },
        scheduler);
    shortLived->setImage(view, iconUrl, placeholder, 30);
    shortLived.reset();
    // The download's thread answers now; nothing may reach the loader.
    std::thread([done = std::move(pending.front())] { done(toBytes("star")); }).join();
    EXPECT_EQ(scheduler.pendingPosts(), 0u);
    scheduler.runPending();
    EXPECT_EQ(view->shown, (std::vector<RecordingView::Shown>{{placeholder, true, 0}}));
    EXPECT_FALSE(cache.image(iconUrl));
}

TEST_F(ImageLoaderTest, AReusedViewShowsOnlyItsLatestUrl) {
    loader.setImage(view, iconUrl, placeholder, 30);
    loader.setImage(view, "https://icons.example/moon.png", placeholder, 30);
    deliver(toBytes("star"));
    EXPECT_EQ(view->shown.size(), 2u);  // two placeholders
    deliver(toBytes("moon"));
    EXPECT_EQ(view->shown.back().image.data, toBytes("moon"));
    // The late image was still kept for the next view that asks.
    EXPECT_EQ(cache.image(iconUrl), toBytes("star"));
    // Nor does a late download replace the placeholder of a view since given no URL.
    loader.setImage(view, iconUrl + "?v=2", placeholder, 30);
    loader.setImage(view, std::nullopt, placeholder, 30);
    deliver(toBytes("late"));
    EXPECT_TRUE(view->shown.back().placeholder);
}

TEST_F(ImageLoaderTest, ACachedImageIsShownAtOnceWithoutDownloading) {
    loader.setImage(view, iconUrl, placeholder, 30);
    deliver(toBytes("star"));
    auto other = std::make_shared<RecordingView>();
    loader.setImage(other, iconUrl, placeholder, 30);
    EXPECT_EQ(requested.size(), 1u);
    EXPECT_EQ(other->shown.back(), (RecordingView::Shown{{toBytes("star"), false}, false, 0}));
}

TEST_F(ImageLoaderTest, LocalFilesAreReadDirectly) {
    const auto file = temp.write("pics/a b.png", "local");
    loader.setTemplateImage(view, fileUrlFromPath(file), placeholder);
    EXPECT_TRUE(requested.empty());
    EXPECT_EQ(view->shown.back(), (RecordingView::Shown{{toBytes("local"), true}, false, 0}));
    loader.setImage(view, fileUrlFromPath(temp / "missing.png"), placeholder, 30);
    EXPECT_TRUE(view->shown.back().placeholder);
}

TEST_F(ImageLoaderTest, TheDiskCacheKeepsImagesForTheirDays) {
    struct Case {
        const char* name;
        bool asTemplate;
        int days;
        std::chrono::hours later;
        bool cached;
    } cases[] = {
        {"template, 29 days", true, 0, 29 * 24h, true},
        {"template, 30 days", true, 0, 30 * 24h, false},
        {"1 day, 23 hours", false, 1, 23h, true},
        {"1 day, 25 hours", false, 1, 25h, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cache.clear();
        const auto start = now;
        auto first = std::make_shared<RecordingView>();
        if (c.asTemplate)
            loader.setTemplateImage(first, iconUrl, placeholder);
        else
            loader.setImage(first, iconUrl, placeholder, c.days);
        deliver(toBytes("star"));
        // A new cache on the same folder, as after a restart: memory is empty.
        now = start + c.later;
        ImageCache restarted(temp / "images", [this] { return now; });
        EXPECT_EQ(restarted.image(iconUrl).has_value(), c.cached);
        now = start;
    }
}

TEST(ImageCacheTest, MemoryKeepsTheNewestAndClearEmptiesBoth) {
    TempDir temp;
    ImageCache cache(temp / "images");
    for (std::size_t i = 0; i <= ImageCache::memoryCapacity; ++i)
        cache.store("https://x/" + std::to_string(i), toBytes(std::to_string(i)), 1);
    std::filesystem::remove_all(temp / "images");
    EXPECT_FALSE(cache.image("https://x/0"));
    EXPECT_EQ(cache.image("https://x/1"), toBytes("1"));
    cache.store("https://x/kept", toBytes("k"), 1);
    cache.clear();
    EXPECT_FALSE(cache.image("https://x/kept"));
    EXPECT_FALSE(std::filesystem::exists(temp / "images"));
}

}  // namespace
}  // namespace morlane::test
