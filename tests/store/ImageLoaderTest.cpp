/*
 * Runs ImageLoader and ImageCache with the outside world under the test's control. The fetch
 * function only notes the address and keeps the completion, so a test chooses when a download
 * answers, with what, and on which thread. Results reach the views only when the scheduler is
 * pumped, and the cache reads its time from a variable. The first group of tests follows images
 * into recording views, the second follows decoded pictures from loadPicture to their callbacks,
 * and the last test uses the cache by itself.
 */
#include "store/ImageLoader.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/FileUrl.h"
#include "tests/support/HeldPipe.h"
#include "tests/support/PumpedScheduler.h"
#include "tests/support/TempDir.h"

namespace morlane::test {
namespace {

using namespace std::chrono_literals;

// Records what the view was told to show, in order.
class RecordingView : public ImageTarget {
public:
    // One call as the view received it. A placeholder is recorded with fade 0, and the defaulted
    // comparison lets a test check image, kind and fade in one go.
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
    // Nothing is answered from inside the fetch call: the completion waits in `pending` until a
    // test invokes it. Tests that need a loader with a shorter life than the fixture's can build
    // one here too.
    ImageLoader makeLoader(ImageCache& cache) {
        return ImageLoader(
            cache,
            [this](const std::string& url, ImageLoader::FetchCompletion done) {
                requested.push_back(url);
                pending.push_back(std::move(done));
            },
            scheduler);
    }

    // Delivers the oldest outstanding download and runs the main thread
    // until the loader has stored and handed it on.
    void deliver(std::optional<Bytes> data) {
        // Only leaves this helper, not the calling test, when no download is outstanding. ASSERT
        // needs a function returning void, which is why the two helpers below return a bool for
        // the caller to assert.
        ASSERT_FALSE(pending.empty());
        // The count is taken before the answer is given, and the pump runs until it falls. Waiting
        // for zero instead would never finish in a test that has a second download still open.
        const auto before = loader.onTheirWay();
        auto done = std::move(pending.front());
        // Taken off the list before it is called, so `pending` holds just the unanswered
        // downloads, oldest first.
        pending.erase(pending.begin());
        done(std::move(data));
        ASSERT_TRUE(scheduler.pumpUntil([&] { return loader.onTheirWay() < before; }));
    }

    // Runs the main thread until the loader has answered all it was asked.
    [[nodiscard]] bool settle() {
        return scheduler.pumpUntil([&] { return loader.onTheirWay() == 0; });
    }
    // Runs the main thread until the loader has asked for `count` downloads.
    [[nodiscard]] bool downloadsAsked(std::size_t count) {
        return scheduler.pumpUntil([&] { return requested.size() >= count; });
    }

    TempDir temp;
    // An arbitrary fixed moment. The cache's clock reads this variable at each call, so assigning
    // to it moves time for the cache.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point(1000h);
    ImageCache cache{temp / "images", [this] { return now; }};
    PumpedScheduler scheduler;
    std::vector<std::string> requested;
    std::vector<ImageLoader::FetchCompletion> pending;
    // Declared after the cache, the scheduler and the two lists because it is built from them and
    // its fetch function writes to the lists. Members are destroyed in reverse order, so the
    // loader also goes before them.
    ImageLoader loader = makeLoader(cache);
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
};

TEST_F(ImageLoaderTest, WithoutAUrlThePlaceholderStays) {
    loader.setImage(view, std::nullopt, placeholder, 30);
    EXPECT_EQ(view->shown, (std::vector<RecordingView::Shown>{{placeholder, true, 0}}));
    EXPECT_TRUE(requested.empty());
}

// The second field of the image tells the two calls apart: true for setTemplateImage, false for
// setImage. Downloads are delivered in the order they were asked for, so "star" belongs to the
// first view and "moon" to the second.
TEST_F(ImageLoaderTest, ALoadedImageFadesInAsTemplateOrInItsOwnColours) {
    loader.setTemplateImage(view, iconUrl, placeholder);
    auto plain = std::make_shared<RecordingView>();
    loader.setImage(plain, "https://icons.example/moon.png", placeholder, 30);
    // Before any answer the view has been given its placeholder and nothing else.
    ASSERT_EQ(view->shown.size(), 1u);
    deliver(toBytes("star"));
    deliver(toBytes("moon"));
    EXPECT_EQ(view->shown.back(), (RecordingView::Shown{{toBytes("star"), true}, false, 0.25}));
    EXPECT_EQ(plain->shown.back(), (RecordingView::Shown{{toBytes("moon"), false}, false, 0.25}));
}

// The failure is not remembered either: asking again for the same address starts a second
// download.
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
    // The completion has fully run by the time join returns, yet the view still has one entry. The
    // image is handed over when the main thread pumps the scheduler.
    std::thread([&] { pending.front()(toBytes("star")); }).join();
    EXPECT_EQ(view->shown.size(), 1u);
    EXPECT_TRUE(scheduler.pumpUntil([&] { return view->shown.size() == 2; }));
}

// The completion outlives the loader it was made for, as it does when a view's owner closes during
// a download. It has to notice this by itself, and neither the view nor the cache may change.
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
    // The late answer must not even be queued. Running the queue afterwards confirms that nothing
    // was left to reach the view.
    EXPECT_EQ(scheduler.manual.pendingPosts(), 0u);
    scheduler.manual.runPending();
    EXPECT_EQ(view->shown, (std::vector<RecordingView::Shown>{{placeholder, true, 0}}));
    EXPECT_FALSE(cache.image(iconUrl));
}

// The view is given a second address while the first is still downloading. Each arrival counts
// only if its address is still the view's latest, so "star" adds no entry and "moon" is shown.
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
    // The address with "?v=2" differs from the cached one, so it needed a download of its own, and
    // that is the one answered here. The view has since been set to no address and must keep its
    // placeholder.
    deliver(toBytes("late"));
    EXPECT_TRUE(view->shown.back().placeholder);
}

// A cached image comes without a fade, 0 instead of the 0.25 used after a download, and is there
// as soon as setImage returns, with no pumping.
TEST_F(ImageLoaderTest, ACachedImageIsShownAtOnceWithoutDownloading) {
    loader.setImage(view, iconUrl, placeholder, 30);
    deliver(toBytes("star"));
    auto other = std::make_shared<RecordingView>();
    loader.setImage(other, iconUrl, placeholder, 30);
    EXPECT_EQ(requested.size(), 1u);
    EXPECT_EQ(other->shown.back(), (RecordingView::Shown{{toBytes("star"), false}, false, 0}));
}

TEST_F(ImageLoaderTest, LocalFilesAreReadDirectly) {
    // The space in the name is there to check that the path survives the trip into a file URL and
    // back.
    const auto file = temp.write("pics/a b.png", "local");
    loader.setTemplateImage(view, fileUrlFromPath(file), placeholder);
    EXPECT_TRUE(requested.empty());
    EXPECT_EQ(view->shown.back(), (RecordingView::Shown{{toBytes("local"), true}, false, 0}));
    loader.setImage(view, fileUrlFromPath(temp / "missing.png"), placeholder, 30);
    EXPECT_TRUE(view->shown.back().placeholder);
}

// Stores an image, moves the clock and asks a second cache on the same folder. Template images
// take their lifetime from the loader, so `days` is unused in those rows: they last through day 29
// and are gone at exactly 30 days. The other rows set one day and look an hour to either side of
// it.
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
        // The cases share one address. Without this, the image kept by the previous case would
        // answer at once, and deliver() would find no download to complete.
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
        // Puts the clock back so that the next case does not start weeks ahead.
        now = start;
    }
}

// What a picture's decoder made of the bytes, and on which thread.
struct Decoding {
    // Guards the list because decoders run away from the main thread and may overlap.
    std::mutex mutex;
    std::vector<std::thread::id> threads;
};

// A picture as the tests' decoder makes it: the bytes' text, tagged; none for
// bytes that read "garbled".
auto tagDecoder(const std::shared_ptr<Decoding>& decoding, std::string tag) {
    // Holds shared ownership of the record and its own copy of the tag, so it stays usable however
    // long the loader keeps it. The lock covers only the note of the thread, not the conversion.
    return [decoding, tag](const Bytes& bytes) -> std::optional<std::string> {
        {
            std::lock_guard lock(decoding->mutex);
            decoding->threads.push_back(std::this_thread::get_id());
        }
        const std::string text(bytes.begin(), bytes.end());
        if (text == "garbled") return std::nullopt;
        return tag + ":" + text;
    };
}

// The answers one loadPicture call gets.
struct Answers {
    // A list rather than a single value, so a request answered twice, or not at all, shows up in a
    // comparison with one entry. An empty optional inside it means "answered, but no picture".
    std::vector<std::optional<std::string>> pictures;
};

class ImageLoaderPictureTest : public ImageLoaderTest {
protected:
    // Returns at once with a list that is normally still empty. The callback shares the list and
    // fills it while the scheduler is pumped, so callers have to settle() before they read it.
    std::shared_ptr<Answers> ask(const std::string& url, const std::string& tag = "p") {
        auto answers = std::make_shared<Answers>();
        loader.loadPicture<std::string>(url, ImageLoader::templateCacheDays,
                                        tagDecoder(decoding, tag),
                                        [answers](std::optional<std::string> picture) {
                                            answers->pictures.push_back(picture);
                                        });
        return answers;
    }

    std::shared_ptr<Decoding> decoding = std::make_shared<Decoding>();
};

using Pictures = std::vector<std::optional<std::string>>;

TEST_F(ImageLoaderPictureTest, PicturesComeFromFilesTheCacheOrOneDownload) {
    cache.store("https://icons.example/cached.png", toBytes("cached"), 1);
    // `downloads` says whether the server should be asked at all. An unset `download` therefore
    // means a failed download when that flag is true and is simply not used when it is false.
    struct Case {
        const char* name;
        std::string url;
        std::optional<Bytes> download;  // what the server answers, when asked
        std::optional<std::string> picture;
        bool downloads;
    };
    const Case cases[] = {
        {"a local file", fileUrlFromPath(temp.write("a.png", "local")), {}, "p:local", false},
        {"a local file that is not there", fileUrlFromPath(temp / "gone.png"), {}, {}, false},
        {"an address in the cache", "https://icons.example/cached.png", {}, "p:cached", false},
        {"an address downloaded", iconUrl, toBytes("star"), "p:star", true},
        {"a download that fails", "https://icons.example/gone.png", std::nullopt, {}, true},
        {"bytes the decoder cannot read",
         "https://icons.example/garbled.png",
         toBytes("garbled"),
         {},
         true},
        {"no address", "", {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all the rows, so the list is emptied to count this row's
        // downloads alone.
        requested.clear();
        const auto answers = ask(c.url);
        if (c.downloads) {
            // loadPicture may return before it has asked for the download, so the test waits for
            // the request; deliver() needs one outstanding.
            ASSERT_TRUE(downloadsAsked(1));
            deliver(c.download);
        }
        ASSERT_TRUE(settle());
        // Exactly one answer is due in every row, with no picture for a missing file, a failed
        // download, unreadable bytes or an empty address.
        EXPECT_EQ(answers->pictures, Pictures{c.picture});
        EXPECT_EQ(requested.size(), c.downloads ? 1u : 0u);
        // A download is kept as received, even when it is no picture.
        if (c.downloads) {
            // Both sides are optional. For "garbled" the bytes must be in the cache although no
            // picture came of them, and for the failed download both sides are empty.
            EXPECT_EQ(cache.image(c.url), c.download);
        }
    }
}

// Three picture requests and one view wait for the same address. The bytes are fetched once, and
// each request then turns them into a picture with its own decoder, so the tags must not mix.
TEST_F(ImageLoaderPictureTest, RequestsForOneAddressShareOneDownloadEachWithItsDecoder) {
    const auto small = ask(iconUrl, "small");
    const auto large = ask(iconUrl, "large");
    ASSERT_TRUE(downloadsAsked(1));
    // Views waiting for the same address join the same download.
    loader.setTemplateImage(view, iconUrl, placeholder);
    const auto late = ask(iconUrl, "late");
    EXPECT_EQ(requested, std::vector<std::string>{iconUrl});

    deliver(toBytes("star"));
    // deliver() returns once the count of open work has dropped, which may be before every decoder
    // has answered. This waits for the rest.
    ASSERT_TRUE(settle());
    EXPECT_EQ(small->pictures, Pictures{"small:star"});
    EXPECT_EQ(large->pictures, Pictures{"large:star"});
    EXPECT_EQ(late->pictures, Pictures{"late:star"});
    EXPECT_EQ(view->shown.back(), (RecordingView::Shown{{toBytes("star"), true}, false, 0.25}));

    // Once it has arrived, the next one reads the cache.
    const auto again = ask(iconUrl, "again");
    ASSERT_TRUE(settle());
    EXPECT_EQ(again->pictures, Pictures{"again:star"});
    EXPECT_EQ(requested.size(), 1u);
}

TEST_F(ImageLoaderPictureTest, AFailedDownloadIsTriedAgainByTheNextRequest) {
    const auto first = ask(iconUrl);
    ASSERT_TRUE(downloadsAsked(1));
    deliver(std::nullopt);
    ASSERT_TRUE(settle());
    EXPECT_EQ(first->pictures, Pictures{std::nullopt});
    const auto second = ask(iconUrl);
    // The list was not cleared, so the repeat is the second entry. A failed download that still
    // counted as running would leave this request waiting for it.
    ASSERT_TRUE(downloadsAsked(2));
    deliver(toBytes("star"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(second->pictures, Pictures{"p:star"});
}

// Covers both ways in, a local file and a download. After settle() both decoders have answered, so
// their thread ids can be read without the lock.
TEST_F(ImageLoaderPictureTest, DecodingRunsOffTheMainThread) {
    ask(fileUrlFromPath(temp.write("a.png", "local")));
    ask(iconUrl);
    ASSERT_TRUE(downloadsAsked(1));
    deliver(toBytes("star"));
    ASSERT_TRUE(settle());
    ASSERT_EQ(decoding->threads.size(), 2u);
    for (const auto& thread : decoding->threads) EXPECT_NE(thread, std::this_thread::get_id());
}

// The file is a pipe that yields its bytes only once loadPicture has
// returned: a read on the main thread would hold it up until the writer
// gives up waiting.
TEST_F(ImageLoaderPictureTest, AFileIsReadOffTheMainThread) {
    HeldPipe pipe(temp / "slow.png", "slow");
    const auto answers = ask(fileUrlFromPath(pipe.path()));
    pipe.release();
    // The result is kept for a moment so that the check on the pipe is reported first; asserting
    // at once would end the test and hide why nothing arrived.
    const bool settled = settle();
    EXPECT_FALSE(pipe.gaveUp()) << "the main thread waited for the file";
    ASSERT_TRUE(settled);
    EXPECT_EQ(answers->pictures, Pictures{"p:slow"});
}

TEST_F(ImageLoaderPictureTest, NothingIsAnsweredOnceTheLoaderIsGone) {
    auto answers = std::make_shared<Answers>();
    {
        ImageLoader shortLived = makeLoader(cache);
        shortLived.loadPicture<std::string>(iconUrl, 1, tagDecoder(decoding, "p"),
                                            [answers](std::optional<std::string> picture) {
                                                answers->pictures.push_back(picture);
                                            });
        // Lets the request get as far as the fetch function, so that the loader is destroyed with
        // a download really outstanding.
        ASSERT_TRUE(scheduler.pumpUntil([&] { return !pending.empty(); }));
    }
    // The answer comes from another thread after the loader's scope has closed. Pumping afterwards
    // would bring out anything it had queued, and the bytes must not reach the cache either.
    std::thread([done = std::move(pending.front())] { done(toBytes("star")); }).join();
    scheduler.manual.runPending();
    EXPECT_TRUE(answers->pictures.empty());
    EXPECT_FALSE(cache.image(iconUrl));
}

TEST(ImageCacheTest, MemoryKeepsTheNewestAndClearEmptiesBoth) {
    TempDir temp;
    ImageCache cache(temp / "images");
    // Stores one image more than memory holds, so number 0, the oldest, has to make way and number
    // 1 is the oldest still kept.
    for (std::size_t i = 0; i <= ImageCache::memoryCapacity; ++i)
        cache.store("https://x/" + std::to_string(i), toBytes(std::to_string(i)), 1);
    // With the folder gone only memory can answer, which makes the eviction visible. Otherwise
    // number 0 would be read back from disk.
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
