#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/qt/ScreenGrab.h"
#include "tests/platform/qt/ColourPatches.h"
#include "tests/support/qt/Screenshots.h"

// Grabs of the test desktop: a window of four coloured patches at a known
// place, read through the server's shared memory and through the toolkit.
namespace morlane {
namespace {

using Route = ScreenGrab::Route;

const std::vector<test::ColourPatch>& patches = test::colourPatches();

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t rootWindow() {
    return xcb_setup_roots_iterator(xcb_get_setup(x11Connection())).data->root;
}

// Waits until the server has handled everything asked of it so far.
void syncWithServer() {
    xcb_connection_t* connection = x11Connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// This process's shared-memory segments: id -> whether it is marked for
// removal (it goes when the last mapping does).
std::map<long, bool> ownSegments() {
    std::map<long, bool> segments;
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key = 0, id = 0, size = 0, creator = 0;
        std::string mode;
        fields >> key >> id >> mode >> size >> creator;
        if (creator == ::getpid()) segments[id] = (std::stol(mode, nullptr, 8) & 01000) != 0;
    }
    return segments;
}

class ScreenGrabTest : public testing::Test {
protected:
    void SetUp() override {
        if (x11Connection() == nullptr) GTEST_SKIP() << "needs an X display";
        screen = QGuiApplication::primaryScreen();
        window.show();
        // Shown once the toolkit's own grab sees the first patch.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() &&
               pixelOf(screen->grabWindow(0).toImage(), {5, 5}) != patches[0].colour)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(pixelOf(screen->grabWindow(0).toImage(), {5, 5}), patches[0].colour)
            << "the patches never showed";
    }

    // The pixel of a grab of the whole screen at `inWindow`.
    QRgb pixelOf(const QImage& image, QPoint inWindow) const {
        const qreal ratio = screen->devicePixelRatio();
        const QPoint onScreen = window.mapToGlobal(inWindow) - screen->geometry().topLeft();
        return image.pixel(qRound(onScreen.x() * ratio), qRound(onScreen.y() * ratio));
    }

    // The window's place in the root window, in the server's pixels.
    QRect windowOnRoot() const {
        const qreal ratio = screen->devicePixelRatio();
        const QPoint topLeft = window.mapToGlobal(QPoint(0, 0));
        return {QPoint(qRound(topLeft.x() * ratio), qRound(topLeft.y() * ratio)),
                QSize(qRound(window.width() * ratio), qRound(window.height() * ratio))};
    }

    QScreen* screen = nullptr;
    test::ColourPatches window{QPoint(313, 207)};
};

TEST_F(ScreenGrabTest, EachRouteShowsThePatchesWhereTheyAre) {
    const QSize nativeSize = screen->size() * screen->devicePixelRatio();
    for (Route route : {Route::sharedMemory, Route::toolkit}) {
        SCOPED_TRACE(route == Route::sharedMemory ? "shared memory" : "toolkit");
        ScreenGrab grab(route);
        const QImage image = grab.grab(*screen);
        EXPECT_EQ(grab.lastRoute(), route);
        ASSERT_EQ(image.size(), nativeSize);
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_EQ(image.devicePixelRatio(), screen->devicePixelRatio());
        for (const auto& patch : patches) {
            // Both corners, so a grab shifted by a pixel shows as the
            // neighbour's colour (or the desktop's).
            EXPECT_EQ(pixelOf(image, patch.where.topLeft()), patch.colour)
                << patch.where.x() << "," << patch.where.y();
            EXPECT_EQ(pixelOf(image, patch.where.bottomRight()), patch.colour)
                << patch.where.right() << "," << patch.where.bottom();
        }
        test::saveScreenshot(image.copy(windowOnRoot()),
                             route == Route::sharedMemory ? QStringLiteral("screen-grab-shared")
                                                          : QStringLiteral("screen-grab-toolkit"));
    }
}

TEST_F(ScreenGrabTest, BothRoutesGiveTheSameImage) {
    ScreenGrab shared(Route::sharedMemory);
    ScreenGrab toolkit(Route::toolkit);
    const QImage fast = shared.grab(*screen);
    const QImage slow = toolkit.grab(*screen);
    ASSERT_EQ(shared.lastRoute(), Route::sharedMemory);
    ASSERT_EQ(fast.size(), slow.size());
    EXPECT_EQ(fast.format(), slow.format());
    EXPECT_EQ(fast.devicePixelRatio(), slow.devicePixelRatio());
    // Other tests' windows may come and go elsewhere on the shared display;
    // this window is above them.
    const QRect region = windowOnRoot().translated(-screen->geometry().topLeft());
    EXPECT_EQ(fast.copy(region), slow.copy(region));
    // The byte the server leaves unused is made opaque on both routes.
    EXPECT_EQ(qAlpha(fast.pixel(region.topLeft())), 255);
    EXPECT_EQ(qAlpha(slow.pixel(region.topLeft())), 255);
}

// Regions of the root one after another on one object: small then large
// (the kept segment must grow), away from the screen's corner.
TEST_F(ScreenGrabTest, RegionsAwayFromTheCornerShowWhatLiesThere) {
    const QRect placed = windowOnRoot();
    ASSERT_NE(placed.topLeft(), QPoint(0, 0));
    const struct {
        const char* name;
        QRect region;
        QRgb topLeft;
        QRgb bottomRight;
    } cases[] = {
        {"one pixel of the last patch", QRect(placed.topLeft() + QPoint(90, 60), QSize(1, 1)),
         patches[3].colour, patches[3].colour},
        {"the window", placed, patches[0].colour, patches[3].colour},
        {"the right half", placed.adjusted(60, 0, 0, 0), patches[1].colour, patches[3].colour},
        {"the lower row", placed.adjusted(0, 40, 0, 0), patches[2].colour, patches[3].colour},
    };
    ScreenGrab grab;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString failure;
        const auto image = grab.grabRootRegion(x11Connection(), rootWindow(), c.region, &failure);
        ASSERT_TRUE(image.has_value()) << failure.toStdString();
        ASSERT_EQ(image->size(), c.region.size());
        EXPECT_EQ(image->pixel(0, 0), c.topLeft);
        EXPECT_EQ(image->pixel(image->width() - 1, image->height() - 1), c.bottomRight);
    }
}

TEST_F(ScreenGrabTest, RegionsTheServerRefusesGiveNothingAndTheNextGrabWorks) {
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(x11Connection())).data;
    const QSize rootSize(root->width_in_pixels, root->height_in_pixels);
    const struct {
        const char* name;
        QRect region;
    } cases[] = {
        {"across the right edge", QRect(QPoint(rootSize.width() - 10, 0), QSize(20, 20))},
        {"below the bottom", QRect(QPoint(0, rootSize.height()), QSize(10, 10))},
        {"left of the root", QRect(QPoint(-5, 0), QSize(10, 10))},
        {"empty", QRect(QPoint(10, 10), QSize(0, 10))},
    };
    ScreenGrab grab;
    const QRect placed = windowOnRoot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString failure;
        EXPECT_FALSE(grab.grabRootRegion(x11Connection(), rootWindow(), c.region, &failure));
        EXPECT_FALSE(failure.isEmpty());
        const auto image = grab.grabRootRegion(x11Connection(), rootWindow(), placed);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->pixel(0, 0), patches[0].colour);
    }
}

// A window the server paints itself with a pixel value whose unused top
// byte is 0: read raw, it comes back as 0 unless the grab sets it.
class BarePixelWindow {
public:
    BarePixelWindow(QRect where, std::uint32_t pixel) : connection_(x11Connection()) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        id_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {pixel, 1};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id_, screen->root,
                          std::int16_t(where.x()), std::int16_t(where.y()),
                          std::uint16_t(where.width()), std::uint16_t(where.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, id_);
        syncWithServer();
    }
    ~BarePixelWindow() {
        xcb_destroy_window(connection_, id_);
        syncWithServer();
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t id_;
};

TEST_F(ScreenGrabTest, TheUnusedByteComesBackOpaqueOnBothRoutes) {
    const QRect where(windowOnRoot().bottomRight() + QPoint(20, 20), QSize(30, 30));
    BarePixelWindow bare(where, 0x00a1b2c3);
    for (Route route : {Route::sharedMemory, Route::toolkit}) {
        SCOPED_TRACE(route == Route::sharedMemory ? "shared memory" : "toolkit");
        ScreenGrab grab(route);
        const QImage image = grab.grab(*screen);
        ASSERT_EQ(grab.lastRoute(), route);
        const QPoint inside = where.center() - screen->geometry().topLeft();
        const quint32 raw =
            reinterpret_cast<const quint32*>(image.constScanLine(inside.y()))[inside.x()];
        EXPECT_EQ(raw, 0xffa1b2c3u) << std::hex << raw;
    }
}

TEST_F(ScreenGrabTest, NoSegmentIsLeftBehind) {
    const auto before = ownSegments();
    std::vector<long> made;
    {
        ScreenGrab grab;
        ASSERT_FALSE(grab.grab(*screen).isNull());
        ASSERT_EQ(grab.lastRoute(), Route::sharedMemory);
        // A refused request on the way.
        EXPECT_FALSE(grab.grabRootRegion(x11Connection(), rootWindow(), QRect(-5, -5, 10, 10)));
        ASSERT_TRUE(grab.grabRootRegion(x11Connection(), rootWindow(), windowOnRoot()));
        for (const auto& [id, markedForRemoval] : ownSegments()) {
            if (before.count(id) != 0) continue;
            made.push_back(id);
            // Marked while still in use: it goes with the last mapping even
            // if this process is killed now.
            EXPECT_TRUE(markedForRemoval) << "segment " << id;
        }
    }
    EXPECT_FALSE(made.empty());
    syncWithServer();  // the server has let go of it too
    const auto after = ownSegments();
    for (long id : made) EXPECT_EQ(after.count(id), 0u) << "segment " << id << " is still there";
}

}  // namespace
}  // namespace morlane
