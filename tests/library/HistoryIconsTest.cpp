/*
 * Checks how the row icons of chat assistants are looked up, downloaded and drawn again. A call to
 * icon() returns a picture at once, the placeholder while nothing is loaded, and a download it
 * leads to waits in `pending` until the test answers it. The answer passes through the loader and
 * the pumped scheduler back to the icons, which emit changed() once a picture has arrived. So a
 * test asks, settles until the request is there, answers, settles again and asks once more to see
 * the result.
 */
#include "library/HistoryIcons.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <fstream>

#include "store/ChatAssistant.h"
#include "store/ImageCache.h"
#include "store/ImageLoader.h"
#include "tests/store/StoreDoubles.h"
#include "tests/support/PumpedScheduler.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

// One flat colour lets a single pixel tell which picture was loaded.
Bytes pngOf(QColor color, int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

QColor centreOf(const QIcon& icon) {
    // The pixmap can have another size than 28 by 28, for example on a scaled screen, so the
    // middle comes from the image itself; at 28 by 28 it is pixel (14, 14).
    const QImage image = icon.pixmap(28, 28).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The icons of the rows, loaded through the image loader with downloads the
// test answers; the loader reads and decodes on its own threads.
class HistoryIconsTest : public ::testing::Test {
protected:
    HistoryIconsTest() { bundle.resources["icon-chatgpt.png"] = "file:///bundle/icon-chatgpt.png"; }

    ChatAssistant assistantWithIcon(const std::string& id, const std::string& url) {
        ChatAssistant assistant;
        assistant.id = id;
        assistant.tabIcon = MorlaneIcon{.id = "icon-" + id, .name = "i", .url = url};
        return assistant;
    }

    void answer(std::optional<Bytes> data) {
        ASSERT_FALSE(pending.empty());
        // The completion is moved out and its entry erased before it runs, because it may lead to
        // a new request, and growing `pending` would invalidate a reference into it.
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(std::move(data));
    }

    // Runs the main thread until `done` holds, bounded in real time.
    [[nodiscard]] bool settle(const std::function<bool()>& done) {
        return scheduler.pumpUntil(done);
    }
    // Lets the loader answer all it was asked: a failure changes nothing
    // there is to wait for.
    void drain() {
        ASSERT_TRUE(settle([&] { return loader.onTheirWay() == 0; }));
    }

    test::TempDir temp;
    ImageCache cache{temp / "images"};
    test::PumpedScheduler scheduler;
    std::vector<std::string> requested;
    std::vector<ImageLoader::FetchCompletion> pending;
    // Declared after the cache, the lists and the scheduler it uses, so it is built after them and
    // destroyed before them; `icons` depends on the loader in the same way.
    ImageLoader loader{cache,
                       [this](const std::string& url, ImageLoader::FetchCompletion done) {
                           requested.push_back(url);
                           pending.push_back(std::move(done));
                       },
                       scheduler};
    test::FixedBundleTexts bundle;
    HistoryIcons icons{&loader, bundle};
};

TEST_F(HistoryIconsTest, EachAddressIsLoadedOnceAndItsRowsRedrawnWhenItArrives) {
    QSignalSpy changed(&icons, &HistoryIcons::changed);
    const auto red = "https://icons.example/red.png";
    const auto first = icons.icon(assistantWithIcon("a", red));
    icons.icon(assistantWithIcon("b", red));
    ASSERT_TRUE(settle([&] { return !pending.empty(); }));
    // Asked again while the download is under way, which must not add a second request.
    icons.icon(assistantWithIcon("a", red));
    EXPECT_EQ(requested, std::vector<std::string>{red});
    EXPECT_NE(centreOf(first), QColor(Qt::red));

    answer(pngOf(Qt::red, 300));
    ASSERT_TRUE(settle([&] { return changed.count() > 0; }));
    // Waits out whatever is still under way, so that a second changed() would show in the count
    // below.
    drain();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(centreOf(icons.icon(assistantWithIcon("b", red))), QColor(Qt::red));
    EXPECT_EQ(requested.size(), 1u);
}

TEST_F(HistoryIconsTest, AnIconThatFailsOrCannotBeReadKeepsThePlaceholder) {
    QSignalSpy changed(&icons, &HistoryIcons::changed);
    const std::pair<const char*, std::optional<Bytes>> cases[] = {
        {"https://icons.example/gone.png", std::nullopt},
        {"https://icons.example/broken.png", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'}},
    };
    const QColor placeholder = centreOf(icons.icon(ChatAssistant{}));
    for (const auto& [url, data] : cases) {
        SCOPED_TRACE(url);
        icons.icon(assistantWithIcon(url, url));
        ASSERT_TRUE(settle([&] { return !pending.empty(); }));
        answer(data);
        drain();
        EXPECT_EQ(centreOf(icons.icon(assistantWithIcon(url, url))), placeholder);
    }
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(HistoryIconsTest, AnAssistantWithoutATabIconShowsTheBundledIconWithoutDownloading) {
    const auto file = temp / "icon-chatgpt.png";
    const Bytes blue = pngOf(Qt::blue, 64);
    {
        // The inner scope closes the stream, so the whole file is written before the loader reads
        // it.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(blue.data()),
                  static_cast<std::streamsize>(blue.size()));
    }
    bundle.resources["icon-chatgpt.png"] = "file://" + file.string();
    QSignalSpy changed(&icons, &HistoryIcons::changed);
    // The returned icon is dropped: this call starts the load, and the one after changed() shows
    // its result.
    icons.icon(ChatAssistant{});
    ASSERT_TRUE(settle([&] { return changed.count() > 0; }));
    EXPECT_EQ(centreOf(icons.icon(ChatAssistant{})), QColor(Qt::blue));
    EXPECT_TRUE(requested.empty());
}

}  // namespace
}  // namespace morlane
