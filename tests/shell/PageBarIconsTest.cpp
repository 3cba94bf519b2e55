// The assistants' icons in the page bar and the assistant menu, read from a
// real database file, with images on disk and on a loopback HTTPS server;
// and the bar's tabs growing in and shrinking away.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <fstream>
#include <functional>

#include "ShellEngineFixture.h"
#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatTabs.h"
#include "hosted-backend/ImageDownload.h"
#include "platform/FileUrl.h"
#include "shell/AssistantIcons.h"
#include "shell/ChatPageViewController.h"
#include "shell/PageBar.h"
#include "shell/PageBarCell.h"
#include "store/Databasable.h"
#include "store/ImageCache.h"
#include "store/SaveDatabaseConfiguration.h"
#include "tests/support/HeldPipe.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane {
namespace {

// Two pictures that differ at the corner, so a test can tell which one was drawn and not merely
// that something was.
enum class Shape { square, dot };

// A 32-pixel picture: a filled square (ink up to its corners) or a small
// dot in the middle (corners clear).
std::string pngOf(Shape shape) {
    // The image starts transparent, so alpha alone says where ink is. The dot covers pixels 12 to
    // 19 each way, which includes the middle at 16 and leaves the corners clear.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (shape == Shape::square)
        painter.fillRect(image.rect(), Qt::black);
    else
        painter.fillRect(QRect(12, 12, 8, 8), Qt::black);
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

QImage drawn(const PageBarCell& cell) {
    return cell.findChild<QLabel*>(QStringLiteral("iconImageView"))->pixmap().toImage();
}

// The point is in logical pixels and is scaled to the image's own: (1, 1) at a ratio of 2 reads
// pixel (2, 2). Only alpha counts, since the cell draws its icon in a palette colour, and the
// limit of 200 out of 255 leaves out faint, smoothed edges.
bool inked(const QImage& image, QPointF at) {
    return image.pixelColor((at * image.devicePixelRatio()).toPoint()).alpha() > 200;
}

// The corner and the middle of a drawn icon: a square inks both, the dot only
// the middle.
struct Ink {
    bool corner;
    bool middle;
    // Lets the expectations compare both probes at once.
    bool operator==(const Ink&) const = default;
};

// Works in logical pixels, as inked expects: an icon 18 wide is probed at (1, 1) and (9, 9).
Ink inkOf(const PageBarCell& cell) {
    const QImage image = drawn(cell);
    const QSizeF side = image.deviceIndependentSize();
    return {inked(image, {1, 1}), inked(image, {side.width() / 2, side.height() / 2})};
}

// GoogleTest finds this by its argument's namespace and uses it in failure messages, so it has to
// stay in the same namespace as Ink.
void PrintTo(const Ink& ink, std::ostream* out) {
    *out << "{corner " << ink.corner << ", middle " << ink.middle << "}";
}

// Puts a real icon pipeline behind the bar: AssistantIcons asks an ImageLoader, which works with
// the disk cache and downloads from the loopback server, and results come back through the test
// scheduler. Those results wait until a test pumps the scheduler, which is how the tests can look
// at the state before an icon arrives and then at the state after it.
class PageBarIconsTest : public test::ShellEngineFixture {
protected:
    void SetUp() override {
        // The base fixture goes first, because the lines below use its server, scheduler, bundle
        // and temporary directory.
        ShellEngineFixture::SetUp();
        images =
            std::make_unique<ImageLoader>(cache, makeImageDownload(loopback.session), scheduler);
        icons = std::make_unique<AssistantIcons>(
            AssistantIcons::Services{.images = *images, .bundle = bundle});
        // Three addresses are answered. The garbled one replies normally and claims to be a PNG,
        // so it fails at decoding, whereas an address without a route fails at the download.
        loopback.server.route(
            "GET", "/icons/square.png",
            test::LoopbackServer::Reply{.contentType = "image/png", .body = pngOf(Shape::square)});
        loopback.server.route(
            "GET", "/icons/dot.png",
            test::LoopbackServer::Reply{.contentType = "image/png", .body = pngOf(Shape::dot)});
        loopback.server.route(
            "GET", "/icons/garbled.png",
            test::LoopbackServer::Reply{.contentType = "image/png", .body = "not a picture"});
        std::filesystem::create_directories(temp / "pictures");
    }
    // Users go before what they use: the bar and the page hold a pointer to the icons, and the
    // icons hold a reference to the loader. The loader is therefore released last.
    void TearDown() override {
        menu.reset();
        page.reset();
        bar.reset();
        ShellEngineFixture::TearDown();
        icons.reset();
        images.reset();
    }

    // The bar is really shown, because it animates its tabs only while it is on screen. It keeps
    // the raw pointer to the icons, so it must be gone before they are replaced.
    void showBar() {
        bar = std::make_unique<PageBar>(*appStore, icons.get());
        bar->resize(560, 36);
        bar->show();
        settle();
    }

    std::string fileIcon(const std::string& name, Shape shape) {
        const auto path = temp / "pictures" / name;
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before its URL is handed out.
        std::ofstream(path, std::ios::binary) << pngOf(shape);
        return fileUrlFromPath(path);
    }
    std::string remoteIcon(const std::string& name) {
        return loopback.server.baseUrl() + "/icons/" + name;
    }

    // An assistant stored in the database file with its own tab icon, read
    // back by the engine as at start-up or after a cloud merge.
    ChatAssistant storedAssistant(const std::string& name, const std::string& iconUrl,
                                  const std::string& id = makeUuidString()) {
        MorlaneIcon icon;
        icon.name = name + " icon";
        icon.url = iconUrl;
        // The icon is stored before the assistant that refers to it by id, so the engine finds it
        // when it reads the two back.
        Databasable<MorlaneIcon>::saveAll(*db, std::vector{icon},
                                          SaveDatabaseConfiguration::standard);
        ChatAssistant assistant = ChatAssistant::defaultAssistant(bundle);
        // Passing the id of a stored assistant updates that one in place of adding another; the
        // test of changing icons depends on this.
        assistant.id = id;
        assistant.name = name;
        assistant.tabIconId = icon.id;
        EXPECT_TRUE(succeeded(store.saveAssistantWithFiles(assistant)));
        model->onDatabasesChanges();
        // Returns the library's own entry and not the local object, so that a tab opens on what
        // was read back from the database.
        for (const auto& listed : model->library()->assistants().value())
            if (listed.id == id) return listed;
        // A non-fatal failure, since this function has to return a value.
        ADD_FAILURE() << "not listed: " << name;
        return assistant;
    }

    // The tab's id comes with the item, so opening the same assistant twice gives two tabs that
    // cellOf can tell apart. Settling lets the bar take up the new list before the caller looks
    // for the cell.
    PageBarItem openTab(const ChatAssistant& assistant) {
        PageBarItem tab{.prompt = assistant,
                        .conversation = std::make_shared<ChatConversation>(assistant)};
        model->tabs()->addTabItem(tab);
        settle();
        return tab;
    }

    // Runs the event loop and the main-thread work the loader posts until
    // `done`, bounded in real time.
    [[nodiscard]] bool pumpUntil(const std::function<bool()>& done) {
        return scheduler.pumpTurningUntil(done, [] { settle(); });
    }
    // Both outcomes end the wait, so a true result says only that the loader has finished with
    // this URL. What came of it has to be checked afterwards, from the cell or from the state.
    [[nodiscard]] bool settled(const std::string& url) {
        return pumpUntil([&] {
            const auto state = icons->state(url);
            return state == AssistantIcons::State::loaded || state == AssistantIcons::State::failed;
        });
    }
    // The outcome is taken before settling, which then delivers what the finished animation left
    // queued, such as the deletion of a closed cell.
    [[nodiscard]] bool animationsDone() {
        const bool done = QTest::qWaitFor([&] { return !bar->isAnimating(); }, 2000);
        settle();
        return done;
    }

    // Goes by the bar's current list. A closed tab leaves that list at once, even while its cell
    // is still shrinking on screen, and then gives null here.
    PageBarCell* cellOf(const std::string& tabId) const {
        for (auto* cell : bar->cells())
            if (cell->item().id == tabId) return cell;
        return nullptr;
    }

    std::size_t requestsFor(const std::string& path) const {
        std::size_t n = 0;
        // The comparison adds 1 for a matching path and 0 for another.
        for (const auto& r : loopback.server.requests()) n += r.path == path;
        return n;
    }

    // Declared before the loader, which keeps using it, and held on disk in the test's temporary
    // directory, so a second loader in the same test finds what the first one stored.
    ImageCache cache{temp / "image-cache"};
    std::unique_ptr<ImageLoader> images;
    std::unique_ptr<AssistantIcons> icons;
    std::unique_ptr<PageBar> bar;
    HotKeyBus hotKeys{scheduler};
    std::unique_ptr<ChatPageViewController> page;
    std::unique_ptr<QMenu> menu;
};

const Ink squareInk{true, true};
const Ink dotInk{false, true};

// The placeholder's ink is measured and not written down, because it depends on how the cell draws
// it. The rows then cover the two ways an icon can arrive and three ways it can fail, and each
// failure has to leave the placeholder standing.
TEST_F(PageBarIconsTest, TabsShowThePlaceholderUntilTheirIconArrives) {
    showBar();
    const Ink placeholder = [&] {
        const auto tab = openTab(storedAssistant("Waiting", remoteIcon("square.png")));
        // Nothing the loader posts has run: the placeholder is drawn.
        return inkOf(*cellOf(tab.id));
    }();
    // If the placeholder looked like the square, the first row below could not tell an arrived
    // icon from a missing one.
    ASSERT_NE(placeholder, squareInk);

    struct Case {
        const char* name;
        std::string url;
        Ink ink;
    };
    // The downloaded picture is the dot, since the square's address has already been requested by
    // the tab above and its result might be at hand.
    const std::vector<Case> cases = {
        {"a picture on disk", fileIcon("square.png", Shape::square), squareInk},
        {"a picture downloaded", remoteIcon("dot.png"), dotInk},
        {"a file that is not there", fileUrlFromPath(temp / "pictures" / "gone.png"), placeholder},
        {"an address the server does not know", remoteIcon("gone.png"), placeholder},
        {"bytes that are no picture", remoteIcon("garbled.png"), placeholder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tab = openTab(storedAssistant(c.name, c.url));
        PageBarCell* cell = cellOf(tab.id);
        ASSERT_NE(cell, nullptr);
        // The cell knows its address at once; only the picture is waited for.
        EXPECT_EQ(cell->iconUrl(), c.url);
        ASSERT_TRUE(settled(c.url));
        EXPECT_EQ(inkOf(*cell), c.ink);
    }
}

// The icon file is a pipe that yields its picture only once the tab is
// there: a read on the main thread would hold the tab up until the writer
// gives up waiting for it.
TEST_F(PageBarIconsTest, AnIconIsReadOffTheMainThread) {
    showBar();
    test::HeldPipe pipe(temp / "pictures" / "slow.png", pngOf(Shape::square));
    const auto tab = openTab(storedAssistant("Slow", fileUrlFromPath(pipe.path())));
    // Released only after openTab has returned, which is the point by which a read on the main
    // thread would already have been stuck.
    pipe.release();
    // The result is kept and the pipe is asked first, so that a blocked main thread is reported as
    // such before the assertion below can end the test.
    const bool arrived = settled(fileUrlFromPath(pipe.path()));
    EXPECT_FALSE(pipe.gaveUp()) << "the main thread waited for the file";
    ASSERT_TRUE(arrived);
    EXPECT_EQ(inkOf(*cellOf(tab.id)), squareInk);
}

TEST_F(PageBarIconsTest, AnAddressIsDownloadedOnceAndKeptInTheCache) {
    showBar();
    const auto assistant = storedAssistant("Shared", remoteIcon("square.png"));
    const auto first = openTab(assistant);
    // The second tab asks for the same address while nothing has been pumped for the first, so the
    // two requests have to be joined into one download.
    const auto second = openTab(assistant);
    ASSERT_TRUE(settled(remoteIcon("square.png")));
    EXPECT_EQ(inkOf(*cellOf(first.id)), squareInk);
    EXPECT_EQ(inkOf(*cellOf(second.id)), squareInk);
    EXPECT_EQ(requestsFor("/icons/square.png"), 1u);
    // The cache is looked up by the full address, not by the file name.
    EXPECT_TRUE(cache.image(remoteIcon("square.png")).has_value());

    // Another run of the icons reads the cache, not the server.
    bar.reset();
    // The icons refer to the loader, so they have to go before it is replaced on the next line, as
    // the bar had to go before them.
    icons.reset();
    // This loader has an empty fetch function but the same cache, so a loaded state can only have
    // come from there.
    images = std::make_unique<ImageLoader>(cache, ImageLoader::Fetch{}, scheduler);
    icons = std::make_unique<AssistantIcons>(
        AssistantIcons::Services{.images = *images, .bundle = bundle});
    // Asking for the icon is what starts the load; the state is then followed by address.
    icons->icon(remoteIcon("square.png"));
    ASSERT_TRUE(settled(remoteIcon("square.png")));
    EXPECT_EQ(icons->state(remoteIcon("square.png")), AssistantIcons::State::loaded);
    EXPECT_EQ(requestsFor("/icons/square.png"), 1u);
}

// One tab stays open while its assistant changes in the database three times. Reusing the id makes
// each change an update, and the tab has to follow in address, title and width without being
// opened again.
TEST_F(PageBarIconsTest, TabsFollowTheirAssistantsIconAsStored) {
    showBar();
    const std::string id = makeUuidString();
    const auto tab = openTab(storedAssistant("Editor", fileIcon("square.png", Shape::square), id));
    ASSERT_TRUE(animationsDone());
    ASSERT_TRUE(settled(cellOf(tab.id)->iconUrl()));
    ASSERT_EQ(inkOf(*cellOf(tab.id)), squareInk);

    struct Step {
        const char* name;
        std::function<void()> change;
        std::string url;
        std::string title;
        // Both probes false stands for a picture that cannot be loaded; for such a step the
        // loader's state is checked and not the drawing.
        Ink ink;
    };
    const std::string dot = fileIcon("dot.png", Shape::dot);
    const std::string downloaded = remoteIcon("square.png");
    const std::vector<Step> steps = {
        {"another icon on disk", [&] { storedAssistant("Editor", dot, id); }, dot, "Editor",
         dotInk},
        {"an icon to download, and a new name", [&] { storedAssistant("Renamed", downloaded, id); },
         downloaded, "Renamed", squareInk},
        {"the assistant deleted: the tab falls back to the default one",
         [&] {
             // Deletes whichever entry has the test's id and then has the engine read again, which
             // is when the tab loses its assistant.
             for (const auto& listed : model->library()->assistants().value())
                 if (listed.id == id) store.deleteAssistant(listed);
             model->onDatabasesChanges();
         },
         ChatAssistant::defaultAssistant(bundle).iconURL(bundle),
         ChatAssistant::defaultAssistant(bundle).name, Ink{}},
    };
    // The default assistant has to be in the database before the last step, so that the tab has
    // one to fall back to.
    ASSERT_TRUE(succeeded(store.saveDefaultAssistant()));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        settle();
        // Looked up anew after each step, since the bar is free to put another cell in place of
        // the old one.
        PageBarCell* cell = cellOf(tab.id);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->iconUrl(), step.url);
        EXPECT_EQ(cell->title().toStdString(), step.title);
        // The cell's width is derived from its title, so the change from "Editor" to "Renamed" has
        // to resize it as well.
        EXPECT_EQ(cell->width(), PageBarCell::pageWidth(QString::fromStdString(step.title)));
        ASSERT_TRUE(settled(step.url));
        // The bundled picture is not on this machine: the placeholder.
        if (step.ink != Ink{})
            EXPECT_EQ(inkOf(*cell), step.ink);
        else
            EXPECT_EQ(icons->state(step.url), AssistantIcons::State::failed);
    }
}

TEST_F(PageBarIconsTest, ScreenshotsShowTheIconsInLightAndDark) {
    showBar();
    const auto square = openTab(storedAssistant("Square", fileIcon("square.png", Shape::square)));
    const auto dot = openTab(storedAssistant("Dot", remoteIcon("dot.png")));
    openTab(storedAssistant("Pending", fileUrlFromPath(temp / "pictures" / "gone.png")));
    // The two loadable icons and the growing tabs have to be finished, or the picture would depend
    // on timing. The third tab stays on the placeholder, because its file does not exist.
    ASSERT_TRUE(settled(cellOf(square.id)->iconUrl()));
    ASSERT_TRUE(settled(cellOf(dot.id)->iconUrl()));
    ASSERT_TRUE(animationsDone());

    for (const auto& [palette, name] :
         {std::pair{test::lightPalette(), QStringLiteral("page-bar-icons-light")},
          std::pair{test::darkPalette(), QStringLiteral("page-bar-icons-dark")}}) {
        SCOPED_TRACE(name.toStdString());
        // The palette is put back at the end of each round. Settling gives the cells the chance to
        // draw their icons again in the new colours before the screenshot.
        test::ScopedApplicationPalette scheme(palette);
        settle();
        QImage shot;
        test::saveScreenshot(*bar, name, &shot);
        const qreal dpr = shot.devicePixelRatio();
        const auto* cell = cellOf(square.id);
        const auto* icon = cell->findChild<QLabel*>(QStringLiteral("iconImageView"));
        // One logical pixel inside the square's corner, where the picture has ink.
        const QPoint corner = icon->mapTo(bar.get(), QPoint(1, 1));
        // Four pixels to the left of the icon at the same height, which is the tab's background.
        const QPoint beside = icon->mapTo(bar.get(), QPoint(-4, 1));
        const QColor ink = shot.pixelColor(corner * dpr);
        const QColor text = palette.color(QPalette::ButtonText);
        // The square is drawn in the text colour, away from the background.
        EXPECT_NEAR(ink.lightness(), text.lightness(), 40);
        // Lightness runs from 0 to 255. The ink may be up to 40 from the text colour, which allows
        // for smoothing, but has to be more than 60 from the background, so an icon that kept its
        // black in the dark palette would be noticed.
        EXPECT_GT(std::abs(ink.lightness() - shot.pixelColor(beside * dpr).lightness()), 60);
    }
}

TEST_F(PageBarIconsTest, TheAssistantMenuShowsIconsAndTakesThemWhenTheyArrive) {
    const auto onDisk = storedAssistant("On disk", fileIcon("square.png", Shape::square));
    ASSERT_TRUE(succeeded(store.saveDefaultAssistant()));
    storedAssistant("Downloaded", remoteIcon("dot.png"));
    storedAssistant("Broken", remoteIcon("garbled.png"));
    page = std::make_unique<ChatPageViewController>(
        ChatPageViewController::Services{.store = *appStore,
                                         .hotKeys = hotKeys,
                                         .bundle = bundle,
                                         .makePage = [](const PageBarItem&) { return new QWidget; },
                                         .icons = icons.get()});
    settle();
    // The menu is built before anything is pumped, so its items start with the placeholder and
    // have to change while it exists.
    menu.reset(page->makePromptsMenu());
    auto actionOf = [&](const char* title) -> QAction* {
        for (QAction* action : menu->actions())
            if (action->text() == QString::fromUtf8(title)) return action;
        return nullptr;
    };
    // Asks for 18 by 18 at a ratio of 1, so the coordinates below are plain pixels. Scaled from 32
    // to 18, the dot reaches from about 7 to 11: (9, 9) is inked and (1, 1) is clear.
    const auto image = [](const QAction* action) {
        return action->icon().pixmap(QSize(18, 18), 1.0).toImage();
    };
    auto inkAt = [&](const QAction* action, QPoint at) {
        return image(action).pixelColor(at).alpha() > 200;
    };
    for (const char* title : {"On disk", "Downloaded", "Broken"})
        ASSERT_NE(actionOf(title), nullptr);
    // Nothing has arrived yet: every item shows the placeholder.
    const QImage waiting = image(actionOf("On disk"));
    // Two null images compare equal, so the comparisons below mean something only once this one is
    // known to exist.
    EXPECT_FALSE(waiting.isNull());
    EXPECT_EQ(image(actionOf("Downloaded")), waiting);
    EXPECT_EQ(image(actionOf("Broken")), waiting);

    ASSERT_TRUE(settled(icons->urlOf(onDisk)));
    ASSERT_TRUE(settled(remoteIcon("dot.png")));
    ASSERT_TRUE(settled(remoteIcon("garbled.png")));
    // The open menu took the arrived icon; the unreadable one has none.
    EXPECT_TRUE(inkAt(actionOf("On disk"), {1, 1}));
    EXPECT_TRUE(inkAt(actionOf("Downloaded"), {9, 9}));
    EXPECT_FALSE(inkAt(actionOf("Downloaded"), {1, 1}));
    // The menu differs from the tabs here: a failed icon is removed from the item, while a tab
    // keeps its placeholder.
    EXPECT_TRUE(actionOf("Broken")->icon().isNull());
}

// Follows one opening and one closing on screen, then repeats both with the bar hidden, where no
// animation may run and the final state has to be there after settling.
TEST_F(PageBarIconsTest, TabsGrowInAndShrinkAwayOnScreenOnly) {
    showBar();
    const auto first = openTab(storedAssistant("First", fileIcon("square.png", Shape::square)));
    ASSERT_TRUE(animationsDone());
    const int full = PageBarCell::pageWidth(QStringLiteral("Second"));

    const auto second = openTab(storedAssistant("Second", fileIcon("dot.png", Shape::dot)));
    // The pointer is kept across the animation, so the check for full width is made on the very
    // cell that was seen narrow.
    PageBarCell* growing = cellOf(second.id);
    ASSERT_NE(growing, nullptr);
    EXPECT_TRUE(bar->isAnimating());
    EXPECT_LT(growing->width(), full);
    ASSERT_TRUE(animationsDone());
    EXPECT_EQ(growing->width(), full);

    // A closed tab leaves the list at once, and the strip once it has
    // shrunk away; meanwhile it takes no clicks.
    QPointer<PageBarCell> closing = cellOf(first.id);
    model->tabs()->removeTabItem(first);
    settle();
    EXPECT_EQ(bar->items().size(), 1u);
    EXPECT_EQ(bar->cells().size(), 1u);
    ASSERT_FALSE(closing.isNull());
    EXPECT_FALSE(closing->isEnabled());
    // Emptied callbacks make sure that a cell on its way out can neither select its tab nor close
    // it a second time.
    EXPECT_FALSE(closing->selectAction);
    EXPECT_FALSE(closing->deleteAction);
    ASSERT_TRUE(animationsDone());
    EXPECT_TRUE(closing.isNull());

    // Off screen the list applies at once.
    bar->hide();
    const auto third = openTab(storedAssistant("Third", fileIcon("square.png", Shape::square)));
    EXPECT_FALSE(bar->isAnimating());
    EXPECT_EQ(cellOf(third.id)->width(), PageBarCell::pageWidth(QStringLiteral("Third")));
    QPointer<PageBarCell> gone = cellOf(third.id);
    model->tabs()->removeTabItem(third);
    settle();
    // No wait for an animation comes before this check: on a hidden bar the cell is deleted as
    // soon as the events have run.
    EXPECT_TRUE(gone.isNull());
}

TEST_F(PageBarIconsTest, TheSelectedTabStaysCentredWhileTabsComeAndGo) {
    showBar();
    std::vector<PageBarItem> tabs;
    // The strip has to be wider than the view on both sides of the selected tab, or it could not
    // be scrolled to the centre; ten tabs give that room.
    for (int i = 0; i < 10; ++i)
        tabs.push_back(openTab(storedAssistant("Assistant " + std::to_string(i),
                                               fileIcon("square.png", Shape::square))));
    ASSERT_TRUE(animationsDone());
    auto* scroll = bar->findChild<QScrollArea*>(QStringLiteral("scrollView"));
    // The cell's position is in the coordinates of the scrolled content, so the scroll offset is
    // taken off: a centre at 700 with an offset of 420 lies at 280, the middle of a view 560 wide.
    // One pixel is allowed for rounding.
    auto centredOn = [&](const std::string& id) {
        const PageBarCell* cell = cellOf(id);
        const int x = cell->geometry().center().x() - scroll->horizontalScrollBar()->value();
        return std::abs(x - scroll->viewport()->width() / 2) <= 1;
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        std::string selected;
    };
    // The steps build on each other. Tab 5 is selected, stays selected when tab 2 before it goes
    // and everything moves left, and hands the selection to tab 6, the next one, when it is closed
    // itself.
    const std::vector<Step> steps = {
        {"selecting one in the middle", [&] { model->tabs()->selectTab(tabs[5]); }, tabs[5].id},
        {"closing one before it", [&] { model->tabs()->removeTabItem(tabs[2]); }, tabs[5].id},
        {"closing the selected one", [&] { model->tabs()->removeTabItem(tabs[5]); }, tabs[6].id},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        settle();
        // Widths keep changing until the animation ends, and the scroll position with them, so the
        // centre is measured only then.
        ASSERT_TRUE(animationsDone());
        EXPECT_TRUE(centredOn(step.selected));
    }
}

}  // namespace
}  // namespace morlane
