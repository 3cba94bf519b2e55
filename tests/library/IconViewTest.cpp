/*
 * Checks the icon picker: choosing an icon in its grid, following the library's list, and
 * uploading a picture with its refusals. The grid and the value set by an editor are kept in step
 * in both directions. An upload goes from a file address through the checks to a fake backend, and
 * ends in a toast and an enabled button. Since the fixture offers four icons at the start, counts
 * of 4 mean that nothing was added and 5 that one upload went through.
 */
#include <gtest/gtest.h>

#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "conversation/FilePicking.h"
#include "conversation/core/OpenPanelConfiguation.h"
#include "engine/ChatAssistantLibrary.h"
#include "foundation/LocalizedText.h"
#include "library/IconView.h"
#include "library/MorlaneIconDelegate.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/toast/ToastHostingView.h"

namespace morlane::test {
namespace {

class IconViewTest : public LibraryFixture {
protected:
    // The icons are offered before the view is made, because making it leads to the load that is
    // waited for here.
    void SetUp() override {
        offerIcons({icon("a"), icon("b"), icon("c"), icon("d")});
        afterIconLoads(1, [&] {
            view = std::make_unique<IconView>(services());
            view->resize(440, 150);
            view->show();
        });
    }
    // Settling after the view is gone runs the work still queued, while the fixture is there to
    // serve it.
    void TearDown() override {
        view.reset();
        settle();
    }

    // Sets the library's list directly, without the backend, so the view has to notice the change
    // by itself.
    void listIcons(std::vector<MorlaneIcon> icons) {
        model->library()->setChatIcons(std::move(icons));
        settle();
    }
    // Reads the selection of the grid, which can be empty while selectIconItem() holds a value.
    std::optional<int> gridSelection() {
        const auto rows = view->collectionView()->selectionModel()->selectedIndexes();
        if (rows.isEmpty()) return std::nullopt;
        return rows.first().row();
    }
    void clickIcon(int row) {
        const QRect rect =
            view->collectionView()->visualRect(view->collectionView()->model()->index(row, 0));
        QTest::mouseClick(view->collectionView()->viewport(), Qt::LeftButton, {}, rect.center());
        settle();
    }
    // The title of the toast on screen, if any.
    std::optional<std::string> toastTitle() {
        // The title is read only while a toast is showing, so one that has gone is not reported.
        if (!toast.viewModel().showToast.value()) return std::nullopt;
        return toast.configuration().title;
    }
    // Runs an upload of the file to its end (the button enabled again).
    void upload(const std::filesystem::path& file) {
        // Passes the file as the dialog would. The button is enabled again after success and
        // refusal alike, so one wait serves both.
        view->validateIconFile({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        ASSERT_TRUE(pumpUntil([&] { return view->uploadButton()->isEnabled(); }));
    }

    std::unique_ptr<IconView> view;
};

TEST_F(IconViewTest, AClickChoosesAnIconAndTheEditorsChoiceShowsInTheGrid) {
    listIcons({icon("a"), icon("b"), icon("c")});
    ASSERT_EQ(view->iconItems().size(), 3u);

    clickIcon(1);
    ASSERT_TRUE(view->selectIconItem().value());
    EXPECT_EQ(view->selectIconItem().value()->id, "b");
    EXPECT_EQ(gridSelection(), 1);

    struct Case {
        const char* name;
        std::optional<MorlaneIcon> chosen;
        std::optional<int> grid;
    };
    // The second case separates the two states: "x" is not in the list, so the grid has nothing to
    // select, yet the chosen value must survive.
    const Case cases[] = {
        {"a listed icon", icon("c"), 2},
        {"an icon not listed keeps the value, selects nothing", icon("x"), std::nullopt},
        {"none", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->setSelectIconItem(c.chosen);
        settle();
        EXPECT_EQ(gridSelection(), c.grid);
        EXPECT_EQ(view->selectIconItem().value().has_value(), c.chosen.has_value());
    }
}

TEST_F(IconViewTest, TheSameListTwiceIsNotReloaded) {
    listIcons({icon("a"), icon("b")});
    // Counts from here, since the setup and the first list have already caused reloads.
    const int reloads = view->reloadCount();
    listIcons({icon("a"), icon("b")});
    EXPECT_EQ(view->reloadCount(), reloads);
    listIcons({icon("a"), icon("b"), icon("c")});
    EXPECT_EQ(view->reloadCount(), reloads + 1);
}

// The chosen cell is tinted orange, the others are not, in both schemes.
TEST_F(IconViewTest, TheSelectedIconSitsOnAnOrangeTint) {
    listIcons({icon("a"), icon("b"), icon("c"), icon("d")});
    // Row 2 is chosen, and its neighbour in row 1 serves as the plain cell to compare with.
    view->setSelectIconItem(icon("c"));
    settle();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ScopedApplicationPalette palette(dark ? darkPalette() : lightPalette());
        settle();
        QImage shot;
        saveScreenshot(
            *view, dark ? QStringLiteral("icon_picker_dark") : QStringLiteral("icon_picker_light"),
            &shot);
        const auto corner = [&](int row) {
            const QRect cell =
                view->collectionView()->visualRect(view->collectionView()->model()->index(row, 0));
            // A point 4 pixels in from the cell's corner, away from the middle, moved from the
            // viewport's coordinates to those of the whole view that was photographed.
            const QPoint at = view->collectionView()->viewport()->mapTo(
                view.get(), cell.topLeft() + QPoint(4, 4));
            // The picture counts device pixels: at a ratio of 2, the point (14, 24) is read at
            // (28, 48).
            return shot.pixelColor(at * shot.devicePixelRatio());
        };
        const QColor selected = corner(2);
        const QColor plain = corner(1);
        // Orange has more red than blue, while a grey has them equal, so the difference shows the
        // tint on light and dark alike. If the plain cell gives 0, the chosen one needs at least
        // 11.
        EXPECT_GT(selected.red() - selected.blue(), plain.red() - plain.blue() + 10)
            << selected.name().toStdString() << " vs " << plain.name().toStdString();
    }
}

TEST_F(IconViewTest, PicturesAreCheckedBeforeTheyAreSent) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> refusal;
    };
    // One side is 301 and the other 10, so width and height are each shown to be refused alone.
    // The last case has a picture's file name, but its contents cannot be decoded.
    const Case cases[] = {
        {"301 wide", pngBytes(301, 10), "The image size should be less than 300"},
        {"301 high", pngBytes(10, 301), "The image size should be less than 300"},
        {"not a picture", "plain text, not a picture", "The image was not found at this address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        upload(writeFile("icon.png", c.bytes));
        EXPECT_EQ(toastTitle(), c.refusal);
        EXPECT_EQ(fakeBackend.rows(FakeHostedBackend::table).size(), 4u) << "nothing is sent";
        EXPECT_EQ(view->iconItems().size(), 4u);
    }
}

// Each refusal gives its own reason; only a picture of an accepted type and
// size is sent.
TEST_F(IconViewTest, EachRefusedFileSaysWhy) {
    std::string oversized = pngBytes(10, 10);
    // Pads a small valid picture with zeros to 1048577 bytes, one over 1 MB. Its 10 by 10 size is
    // acceptable, so the refusal can come from the file size alone.
    oversized.resize(1024 * 1024 + 1, '\0');
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::string> bytes;  // none: there is no such file
        std::string toast;
        std::size_t rows;  // icons on the backend afterwards
    };
    // The valid picture comes last because the backend keeps its rows from case to case; earlier
    // it would raise the count for those after it.
    const Case cases[] = {
        {"bmp", "small.bmp", bmpBytes(16, 16), LocalizedText::iconTypeUnsupported.value(), 4},
        {"svg", "logo.svg", svgText(16, 16), LocalizedText::iconTypeUnsupported.value(), 4},
        {"over 1 MB", "big.png", oversized, "The image file should be at most 1 MB", 4},
        {"missing", "gone.png", std::nullopt, "The image was not found at this address", 4},
        {"valid png", "fine.png", pngBytes(36, 36), "Upload succeeded", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without bytes points into a folder that the test does not create, so the file
        // cannot be opened.
        upload(c.bytes ? writeFile(c.file, *c.bytes) : temp / "missing" / c.file);
        EXPECT_EQ(toastTitle(), c.toast);
        EXPECT_EQ(fakeBackend.rows(FakeHostedBackend::table).size(), c.rows);
    }
}

// The upload button's file dialog offers only what an icon can be.
TEST_F(IconViewTest, TheFileDialogOffersOnlyTheAcceptedTypes) {
    struct RecordingPanel : OpenPanelPresenting {
        void show(const OpenPanelConfiguation& configuration, UrlsCompletion completion) override {
            shown.push_back(configuration);
            // Answers at once with no files, as a cancelled dialog would.
            completion({});
        }
        void setShowWindowPanel(bool) override {}
        std::vector<OpenPanelConfiguation> shown;
    } panel;
    auto withPanel = services();
    // The panel is set in a copy of the services and used by a second picker, so the fixture's own
    // view is not affected. It is declared before that picker and so outlives it.
    withPanel.openPanel = &panel;
    IconView picker(withPanel);
    picker.uploadButton()->click();
    ASSERT_EQ(panel.shown.size(), 1u);
    EXPECT_EQ(panel.shown[0].allowedContentTypes,
              (std::vector<std::string>{"image/png", "image/jpeg", "image/gif", "image/webp"}));
    EXPECT_FALSE(panel.shown[0].allowsMultipleSelection);
    EXPECT_TRUE(picker.uploadButton()->isEnabled()) << "nothing chosen";
}

TEST_F(IconViewTest, AnUploadedIconJoinsTheEndOfTheGridAndTheChoiceStays) {
    view->setSelectIconItem(icon("a"));
    settle();

    // 300 by 300 is accepted, one pixel below the sizes refused above.
    upload(writeFile("rocket.png", pngBytes(300, 300)));

    EXPECT_EQ(toastTitle(), "Upload succeeded");
    ASSERT_EQ(view->iconItems().size(), 5u);
    // The icon is named after the file without its extension.
    EXPECT_EQ(view->iconItems().back().name, "rocket");
    EXPECT_EQ(view->selectIconItem().value()->id, "a");
    // The new icon goes to the end, so the chosen one keeps row 0 and the selection must not move
    // to the upload.
    EXPECT_EQ(gridSelection(), 0);
    EXPECT_FALSE(model->library()->isUploadLoadingChatIcons().value());
}

TEST_F(IconViewTest, CancellingThePanelEnablesTheButtonAndSendsNothing) {
    // Disabled by hand, as otherwise the button would be enabled from the start and the check
    // below would prove nothing.
    view->uploadButton()->setEnabled(false);
    view->validateIconFile({});
    EXPECT_TRUE(view->uploadButton()->isEnabled());
    EXPECT_EQ(toastTitle(), std::nullopt);
}

}  // namespace
}  // namespace morlane::test
