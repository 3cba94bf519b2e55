#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>

#include "platform/qt/WindowFocusWatch.h"
#include "tests/support/qt/DesktopTools.h"

// The X server's news of the focus reaching one window, on the test
// desktop, whose window manager gives the focus to each window it maps.
namespace morlane {
namespace {

// Lets the X server deliver what it still has: before a check that
// nothing (more) came, or so that late events of one step miss the next.
void settleFocus() {
    test::settleEvents();
}

class WindowFocusWatchTest : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("MORLANE_TEST_DESKTOP"))
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        watched.setWindowTitle(QStringLiteral("watched"));
        other.setWindowTitle(QStringLiteral("other"));
    }

    // Shows `window` and waits until the window manager gave it the focus.
    [[nodiscard]] static bool focus(QWidget& window) {
        window.show();
        window.activateWindow();
        return test::runEventsUntil([&] { return window.isActiveWindow(); });
    }

    QLineEdit watched;
    QLineEdit other;
    int told = 0;
    WindowFocusWatch watch{[this] { return quintptr(watched.internalWinId()); },
                           [this] { ++told; }};
};

TEST_F(WindowFocusWatchTest, TellsEachTimeTheWatchedWindowGetsTheFocusAndWhetherItHasItNow) {
    ASSERT_TRUE(focus(watched));
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(watch.holdsFocus());
    ASSERT_TRUE(focus(other));
    settleFocus();
    EXPECT_EQ(told, 1) << "another window's focus was told";
    EXPECT_FALSE(watch.holdsFocus());
    ASSERT_TRUE(focus(watched));
    EXPECT_TRUE(test::runEventsUntil([&] { return told == 2; })) << told;
    EXPECT_TRUE(watch.holdsFocus());
}

// A keyboard grab (another program's hot key held down) moves no focus.
TEST_F(WindowFocusWatchTest, AKeyboardGrabAndItsEndAreNoNews) {
    ASSERT_TRUE(focus(watched));
    settleFocus();
    const int before = told;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* reply =
        xcb_grab_keyboard_reply(connection,
                                xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    free(reply);
    settleFocus();
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    xcb_flush(connection);
    settleFocus();
    xcb_disconnect(connection);
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(told, before);
    EXPECT_TRUE(watched.isActiveWindow());
}

}  // namespace
}  // namespace morlane
