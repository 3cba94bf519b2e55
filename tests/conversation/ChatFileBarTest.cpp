/*
 * Drives the file chips and the image tiles as live widgets and checks what an owner can observe:
 * widths, buttons, pictures and the callbacks that carry a file back. Each test hands over its
 * items, asks for a reload and then reads the cells. Thumbnails for the chips are made
 * asynchronously, so tests that look at them wait on the request queue or on the file that
 * receives the picture. The end of a download reaches a chip as a posted notification and is
 * matched by file id. The image strip is checked straight after its reload, with no wait.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "conversation/ChatFileBar.h"
#include "conversation/ChatImageItemCell.h"
#include "conversation/ChatImageView.h"
#include "conversation/ThumbnailGenerator.h"
#include "conversation/core/DownloadingFileStop.h"
#include "platform/FileUrl.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/QtScheduler.h"
#include "store/ImageCache.h"
#include "store/ImageLoader.h"
#include "tests/conversation/CellTestSupport.h"
#include "tests/conversation/ReplyViewHarness.h"
#include "tests/conversation/ThumbnailFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/ScaleImageView.h"
#include "ui-kit/indicator/ZelActivityIndicatorView.h"

namespace morlane::test {
namespace {

QString operator""_s(const char16_t* text, std::size_t size) {
    return QString::fromUtf16(text, static_cast<qsizetype>(size));
}

using FilePtr = std::shared_ptr<ChatMessageFile>;

// Each call makes a new object, so two files with the same id still differ as pointers, which the
// removal and download tests rely on. The defaults describe a plain file whose chip has no button.
FilePtr file(std::string id, std::optional<std::string> url, std::optional<std::string> name,
             ChatFileMode mode = ChatFileMode::none, ChatFileType type = ChatFileType::file) {
    return std::make_shared<ChatMessageFile>(
        ChatMessageFile::make(std::move(id), "m1", type, std::move(url), std::move(name), mode));
}

// Measures with the default font at run time, so expected chip widths hold whatever font the
// machine has. Rounding up matters: an advance of 30.2 needs 31 pixels, and truncating would leave
// the expectation one short.
int nameWidthAt12(const QString& name) {
    QFont font;
    font.setPixelSize(12);
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(name)));
}

// The test pictures are filled with one colour, so a single pixel from the middle tells which
// picture a label holds.
QColor centreColour(const QLabel& label) {
    const QImage image = label.pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Each channel may differ by up to 11, which leaves room for scaling and encoding. The blue and
// red used below are 180, 90 and 170 apart, so they can't be confused.
bool sameColour(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}

class ChatFileBarTest : public ::testing::Test {
protected:
    // Declaration order is also lifetime order: the bar holds pointers to the two services and
    // they are built on the scheduler, so the bar must come last to be destroyed first.
    TempDir folder;
    QtScheduler scheduler;
    NotificationCenter notifications{scheduler};
    ThumbnailGenerator thumbnails{scheduler};
    ChatFileBar bar{FileChipServices{&thumbnails, &notifications}};
};

// A chip is its name's width plus 48, or plus 86 when it has a download or remove button, so a
// button costs 38. The total stops at 240, which the name of 80 letters exceeds.
TEST_F(ChatFileBarTest, ChipsAreAsWideAsTheirNameAndButtonAtMost240) {
    const std::string longName(80, 'w');
    struct Case {
        FilePtr file;
        int expected;
        // A null label, as in the long name's case, skips the text check and leaves only the width
        // to compare.
        QString label;
    };
    // Case 5 has no name, so the label comes from the last part of the URL with %20 decoded to a
    // space. Cases 6 and 7 have neither, which leaves the bare 48 and 86.
    const std::vector<Case> cases = {
        {file("1", "/x/a.pdf", "a.pdf"), nameWidthAt12(u"a.pdf"_s) + 48, u"a.pdf"_s},
        {file("2", "/x/a.pdf", "a.pdf", ChatFileMode::download), nameWidthAt12(u"a.pdf"_s) + 86,
         u"a.pdf"_s},
        {file("3", "/x/a.pdf", "a.pdf", ChatFileMode::remove), nameWidthAt12(u"a.pdf"_s) + 86,
         u"a.pdf"_s},
        {file("4", "/x/" + longName, longName), 240, {}},
        {file("5", "file:///tmp/some%20report.txt", std::nullopt),
         nameWidthAt12(u"some report.txt"_s) + 48, u"some report.txt"_s},
        {file("6", std::nullopt, std::nullopt), 48, u""_s},
        {file("7", std::nullopt, std::nullopt, ChatFileMode::download), 86, u""_s},
    };
    ChatFileBar::Files files;
    for (const auto& c : cases) files.push_back(c.file);
    bar.setItems(files);
    bar.reloadData();
    const auto cells = bar.visibleCells();
    ASSERT_EQ(cells.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bar.itemWidth(*cases[i].file).width(), cases[i].expected);
        EXPECT_EQ(cells[i]->width(), cases[i].expected);
        if (!cases[i].label.isNull()) {
            EXPECT_EQ(cells[i]->nameLabel()->text(), cases[i].label);
        }
        // The bar is never shown in this test, so isVisible() would be false for everything.
        // isVisibleTo() asks whether the container would appear if its cell did.
        EXPECT_EQ(cells[i]->buttonContainerView()->isVisibleTo(cells[i]),
                  cases[i].file->mode != ChatFileMode::none);
    }
    // Without a URL there is nothing to ask a thumbnail for.
    EXPECT_EQ(cells[5]->taskOperation(), nullptr);
    EXPECT_FALSE(cells[5]->iconImageView()->pixmap().isNull());
}

TEST_F(ChatFileBarTest, TheBarIsAsWideAsItsChipsAndNeverBelow80) {
    EXPECT_EQ(bar.layoutWidth(), 80) << "empty";
    const auto a = file("a", "/x/a.pdf", "a.pdf");
    const auto b = file("b", "/x/b.pdf", "bb.pdf", ChatFileMode::download);
    bar.setItems({a, b});
    bar.reloadData();
    bar.updateLayoutWidth();
    // Chip widths come from the bar itself, so this test pins only what is added around them: 10
    // for each side inset and 10 for the one gap between two chips.
    const int chips = bar.itemWidth(*a).width() + bar.itemWidth(*b).width();
    EXPECT_EQ(bar.layoutWidth(), 10 + 10 + 10 + chips) << "default insets 10 either side";
    bar.setContentInsets({});
    bar.updateLayoutWidth();
    EXPECT_EQ(bar.layoutWidth(), 10 + chips);
}

TEST_F(ChatFileBarTest, RemovingTakesTheFirstChipOfTheIdAndAlwaysTellsTheOwner) {
    bar.setContentInsets({});
    const auto first = file("same", "/x/one.txt", "one.txt", ChatFileMode::remove);
    const auto second = file("same", "/x/two.txt", "two.txt", ChatFileMode::remove);
    const auto other = file("other", "/x/three.txt", "three.txt", ChatFileMode::remove);
    std::vector<FilePtr> deleted;
    bar.setOnDeleteItem([&](const FilePtr& f) { deleted.push_back(f); });
    bar.setItems({first, second, other});
    bar.reloadData();

    // Two items share the id "same", and one call must drop just one of them. That leaves second
    // and other, so the chip at index 1 pressed below belongs to other.
    bar.removeItem(first);
    ASSERT_EQ(bar.items().size(), 2u);
    EXPECT_EQ(bar.items()[0], second);
    EXPECT_EQ(bar.items()[1], other);

    // Pressing a chip's remove button removes it through the same rule.
    bar.visibleCells()[1]->actionButton()->click();
    ASSERT_EQ(bar.items().size(), 1u);
    EXPECT_EQ(bar.visibleCells().size(), 1u);

    bar.removeItem(second);
    EXPECT_TRUE(bar.items().empty());
    EXPECT_EQ(bar.layoutWidth(), 80);
    // Not found: still told.
    bar.removeItem(file("gone", std::nullopt, "gone"));
    // The owner hears of first, other, second and gone, in that order: one call for each removal,
    // including the one that matched nothing.
    ASSERT_EQ(deleted.size(), 4u);
    EXPECT_EQ(deleted[0], first);
    EXPECT_EQ(deleted[1], other);
    EXPECT_EQ(deleted[3]->id, "gone");
}

TEST_F(ChatFileBarTest, ADownloadChipSpinsUntilItsOwnDownloadEnds) {
    const auto wanted = file("f1", "https://host/f1", "report.pdf", ChatFileMode::download);
    const auto plain = file("f2", "/x/plain.txt", "plain.txt");
    std::vector<FilePtr> downloads;
    bar.setOnDownloadItem([&](const FilePtr& f) { downloads.push_back(f); });
    bar.setItems({wanted, plain});
    bar.reloadData();
    // isVisible() is true only when every ancestor is shown too, so the button checks below need
    // the bar on screen.
    bar.show();
    ChatFileBarCell* chip = bar.visibleCells()[0];

    // The click only reports the file to the owner and starts the spinner. Nothing here downloads,
    // so the chip keeps spinning until a stop notification arrives.
    chip->actionButton()->click();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0], wanted);
    EXPECT_FALSE(chip->actionButton()->isVisible());
    EXPECT_TRUE(chip->indicator()->isAnimating());

    // A plain chip's (hidden) button does nothing.
    bar.visibleCells()[1]->buttonAction();
    EXPECT_EQ(downloads.size(), 1u);

    // The expectations follow each post with no turn of the event loop, so the chip has to react
    // within the call.
    notifications.post(DownloadingFileStop::notification,
                       DownloadingFileStop{file("f9", std::nullopt, "other"), {}});
    EXPECT_TRUE(chip->indicator()->isAnimating()) << "another file's download";

    // This is a different object with a different name but the same id f1, so the chip must match
    // by id and not by pointer. The error text becomes the button's tooltip.
    notifications.post(DownloadingFileStop::notification,
                       DownloadingFileStop{file("f1", std::nullopt, "copy"), "disk full"});
    EXPECT_FALSE(chip->indicator()->isAnimating()) << "a failed download stops too";
    EXPECT_TRUE(chip->actionButton()->isVisible()) << "to try again";
    EXPECT_EQ(chip->actionButton()->toolTip(), QStringLiteral("disk full"));

    chip->actionButton()->click();
    // A stop with no error also clears the tooltip left by the failed attempt.
    notifications.post(DownloadingFileStop::notification, DownloadingFileStop{wanted, {}});
    EXPECT_FALSE(chip->indicator()->isAnimating());
    EXPECT_TRUE(chip->actionButton()->toolTip().isEmpty());
}

TEST_F(ChatFileBarTest, AReusedChipShowsItsNewFileAndTheOldPictureGoesToTheOldFile) {
    const QColor blue(40, 120, 200), red(220, 30, 30);
    // The large picture takes longer to make than the 64 x 64 one, which gives the chip a chance
    // to change files while A's work is still running.
    writeFile(folder / "a.png", encodedImage({3000, 3000}, "PNG", blue));
    writeFile(folder / "b.png", encodedImage({64, 64}, "PNG", red));
    const auto a = file("a", fileUrlFromPath(folder / "a.png"), std::nullopt);
    const auto b = file("b", fileUrlFromPath(folder / "b.png"), std::nullopt);
    bar.setItems({a});
    bar.reloadData();
    ChatFileBarCell* chip = bar.visibleCells()[0];
    // A's picture is being made when the chip is given B.
    ASSERT_TRUE(waitUntil([&] {
        // The second condition covers work that finished before the running count was seen;
        // without it the wait could miss its moment and time out.
        return thumbnails.requestQueue().runningOperationCount() == 1 || a->thumbnailImage;
    }));
    bar.setItems({b});
    bar.reloadData();
    // Everything below reads through this pointer, so the test stops here if the bar made a new
    // widget instead.
    ASSERT_EQ(bar.visibleCells()[0], chip) << "the same chip widget, reused";
    EXPECT_EQ(chip->nameLabel()->text(), QStringLiteral("b.png"));
    // Whatever the chip shows before B's picture is ready, it must not be A's.
    EXPECT_FALSE(sameColour(centreColour(*chip->iconImageView()), blue));

    // Waiting for both files shows that A's request still completes after its chip has moved on,
    // and the result lands in A alone.
    ASSERT_TRUE(waitUntil([&] { return a->thumbnailImage && b->thumbnailImage; }));
    EXPECT_TRUE(sameColour(centreColour(*chip->iconImageView()), red));
    // The file keeps its thumbnail as encoded bytes, so it has to be decoded before a pixel can be
    // read.
    const QImage aPicture =
        QImage::fromData(a->thumbnailImage->data(), static_cast<int>(a->thumbnailImage->size()));
    EXPECT_TRUE(sameColour(aPicture.pixelColor(aPicture.width() / 2, aPicture.height() / 2), blue));

    // A file that has its picture shows it at once, without a new request.
    bar.setItems({a});
    bar.reloadData();
    EXPECT_EQ(chip->taskOperation(), nullptr);
    EXPECT_TRUE(sameColour(centreColour(*chip->iconImageView()), blue));
}

TEST_F(ChatFileBarTest, ABrokenFileKeepsItsTypeIcon) {
    writeFile(folder / "huge.png", pngHeaderOnly({30000, 30000}));
    const auto huge = file("h", fileUrlFromPath(folder / "huge.png"), std::nullopt);
    bar.setItems({huge});
    bar.reloadData();
    ChatFileBarCell* chip = bar.visibleCells()[0];
    // Taken before the thumbnail work has ended, this is the icon that must survive the failure
    // unchanged.
    const QImage before = chip->iconImageView()->pixmap().toImage();
    EXPECT_FALSE(before.isNull());
    ASSERT_TRUE(waitUntil([&] { return thumbnails.requestQueue().operationCount() == 0; }));
    // An empty queue doesn't mean its results were delivered. Running pending events first lets a
    // wrong picture reach the chip before the comparison.
    QCoreApplication::processEvents();
    EXPECT_FALSE(huge->thumbnailImage.has_value());
    EXPECT_EQ(chip->iconImageView()->pixmap().toImage(), before);
}

TEST_F(ChatFileBarTest, ScreenshotsOfChipsInLightAndDark) {
    writeFile(folder / "photo.jpg", encodedImage({800, 600}, "JPEG", QColor(30, 160, 90)));
    writeFile(folder / "page.pdf", onePagePdf());
    writeFile(folder / "notes.txt", QByteArray("some words"));
    for (const bool dark : {false, true}) {
        // Set before the bar and window are built, so they start out in the scheme, and restored
        // when this pass of the loop ends.
        SchemePalette palette(dark);
        ChatFileBar shown{FileChipServices{&thumbnails, &notifications}};
        shown.setItems(
            {file("p", fileUrlFromPath(folder / "photo.jpg"), std::nullopt),
             file("d", fileUrlFromPath(folder / "page.pdf"), std::nullopt, ChatFileMode::download),
             file("n", fileUrlFromPath(folder / "notes.txt"), std::nullopt, ChatFileMode::remove),
             file("x", std::nullopt, "no address.bin")});
        shown.reloadData();
        shown.updateLayoutWidth();
        QWidget window;
        window.setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(&shown);
        window.resize(shown.layoutWidth() + 40, 70);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return thumbnails.requestQueue().operationCount() == 0; }));
        QCoreApplication::processEvents();
        saveScreenshot(window,
                       dark ? QStringLiteral("file-bar-dark") : QStringLiteral("file-bar-light"));
        // The layout made the window the bar's parent, and a parent deletes its children. The bar
        // lives on the stack and outlasts the window, so it must be detached before the window is
        // destroyed.
        layout->removeWidget(&shown);
        shown.setParent(nullptr);
    }
}

// ---- image strip ------------------------------------------------------------

class ChatImageViewTest : public ::testing::Test {
protected:
    TempDir folder;
    QtScheduler scheduler;
    std::unique_ptr<ImageCache> cache = std::make_unique<ImageCache>(folder / "cache");
    // The loader refers to the cache, so it is declared after it and destroyed before it. Its
    // fetch function answers at once with nothing, so only pictures from local files can appear.
    ImageLoader images{
        *cache, [](const std::string&, ImageLoader::FetchCompletion done) { done(std::nullopt); },
        scheduler};
};

TEST_F(ChatImageViewTest, TheStripIsAsWideAsItsTilesAndNothingWhenEmpty) {
    ChatImageView strip(&images);
    // Tiles are 200 wide with 10 between them, so three take 3 * 200 + 2 * 10 = 620. The last case
    // goes back to one image on the same strip, so surplus tiles and width must go.
    const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 200}, {2, 410}, {3, 620}, {1, 200}};
    for (const auto& [count, width] : cases) {
        ChatImageView::Files files;
        for (int i = 0; i < count; ++i)
            files.push_back(file(std::to_string(i), std::nullopt, "x.png", ChatFileMode::none,
                                 ChatFileType::image));
        strip.setItems(files);
        strip.reloadImages();
        EXPECT_EQ(strip.layoutWidth(), width) << count << " images";
        EXPECT_EQ(strip.visibleCells().size(), static_cast<std::size_t>(count));
    }
}

TEST_F(ChatImageViewTest, EveryClickOnATileReachesTheOwnerWithItsFile) {
    ChatImageView strip(&images);
    const auto first = file("1", std::nullopt, "a.png", ChatFileMode::none, ChatFileType::image);
    const auto second = file("2", std::nullopt, "b.png", ChatFileMode::none, ChatFileType::image);
    std::vector<FilePtr> chosen;
    strip.setOnSelectItemAction([&](const FilePtr& f) { chosen.push_back(f); });
    strip.setItems({first, second});
    strip.reloadImages();
    strip.show();
    ChatImageItemCell* tile = strip.visibleCells()[1];
    // The same tile is clicked twice because a second click must report the file again and not
    // count as already selected.
    for (int click = 0; click < 2; ++click) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50),
                          tile->mapToGlobal(QPointF(50, 50)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 50),
                            tile->mapToGlobal(QPointF(50, 50)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(tile, &press);
        QCoreApplication::sendEvent(tile, &release);
    }
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], second);
    EXPECT_EQ(chosen[1], second);
    // An index past the two items is ignored: no callback and no crash.
    strip.selectItem(7);
    EXPECT_EQ(chosen.size(), 2u) << "outside the items";
}

TEST_F(ChatImageViewTest, TilesShowThePictureOrThePlaceholder) {
    writeFile(folder / "photo.jpg", encodedImage({1200, 600}, "JPEG", QColor(200, 40, 40)));
    writeFile(folder / "huge.png", pngHeaderOnly({30000, 30000}));
    writeFile(folder / "broken.jpg", encodedImage({400, 300}, "JPEG").left(120));
    ChatImageView strip(&images);
    const auto tileOf = [&](const char* name) {
        return file(name, fileUrlFromPath(folder / name), std::nullopt, ChatFileMode::none,
                    ChatFileType::image);
    };
    // Only the first tile has a readable picture. The others stand for no URL, a header claiming
    // 30000 x 30000, a JPEG cut to 120 bytes and a file that was never written.
    strip.setItems({tileOf("photo.jpg"), file("none", std::nullopt, "x.png"), tileOf("huge.png"),
                    tileOf("broken.jpg"), tileOf("missing.png")});
    strip.reloadImages();
    const auto cells = strip.visibleCells();
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_FALSE(cells[0]->showsPlaceholder());
    // Read to cover the tile, not the whole 1200 x 600.
    EXPECT_LE(cells[0]->photoImageView()->image().height(), 200 * 2);
    for (std::size_t i = 1; i < cells.size(); ++i) EXPECT_TRUE(cells[i]->showsPlaceholder()) << i;
}

}  // namespace
}  // namespace morlane::test
