#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>

#include "platform/InMemoryDefaults.h"
#include "platform/NotificationCenter.h"
#include "shell/HotCornerMonitor.h"
#include "shell/core/SettingsNotifications.h"
#include "shell/core/ShellDefaultsKeys.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/qt/DesktopTools.h"

namespace morlane {
namespace {

void pumpEvents(int milliseconds) {
    test::settleEvents(milliseconds);
}

// Moves the real pointer through the X server, as a mouse would, and lets
// the raw motion arrive.
void movePointer(QPoint to) {
    ASSERT_TRUE(test::movePointerAsADevice(to));
    QDeadlineTimer bound(5000);
    while (QCursor::pos() != to && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    pumpEvents(150);
}

class HotCornerMonitorTest : public ::testing::Test {
protected:
    void choose(std::int64_t raw) {
        defaults.set(ShellDefaultsKeys::hotCorner(), raw);
        notifications.post(SettingsNotifications::hotCornerSettingChanges);
    }
    QRect screen() const { return QGuiApplication::primaryScreen()->geometry(); }

    test::ManualScheduler scheduler;
    InMemoryDefaults defaults;
    NotificationCenter notifications{scheduler};
};

// The pointer is put into the corner by calling the monitor as the X
// server's motion would; what is tested is whether a session lets the
// corner act and whether the X server is asked for motion at all.
TEST_F(HotCornerMonitorTest, OnAWaylandSessionNoCornerIsFollowedOrActsWhateverIsChosen) {
    struct Case {
        const char* what;
        bool wayland;
        std::int64_t stored;
        bool followed;
        int shown;
    };
    const Case cases[] = {
        {"X11, top right", false, 2, true, 1},     {"X11, none", false, 0, false, 0},
        {"Wayland, top right", true, 2, false, 0}, {"Wayland, bottom left", true, 3, false, 0},
        {"Wayland, none", true, 0, false, 0},
    };
    const QRect s = screen();
    const ScreenRect rect{s.x(), s.y(), s.width(), s.height()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        defaults.set(ShellDefaultsKeys::hotCorner(), c.stored);
        HotCornerMonitor monitor(defaults, notifications, c.wayland);
        int shown = 0;
        monitor.onAction = [&] { ++shown; };
        EXPECT_EQ(monitor.isAvailable(), !c.wayland);
        EXPECT_EQ(monitor.isMonitoring(), c.followed);
        // Chosen again (the settings pane posting its change) changes nothing.
        choose(c.stored);
        scheduler.runPending();
        EXPECT_EQ(monitor.isMonitoring(), c.followed);
        const auto corner = HotCornerTracker::cornerRect(cornerOptionFromRaw(c.stored), rect)
                                .value_or(ScreenRect{rect.x + 2, rect.y + 2, 1, 1});
        monitor.pointerMoved(s.center());
        monitor.pointerMoved({corner.x + 1, corner.y + 1});
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(HotCornerMonitorTest, EnteringTheCornerShowsThePanelOnceUntilThePointerLeaves) {
    HotCornerMonitor monitor(defaults, notifications);
    int shown = 0;
    monitor.onAction = [&] { ++shown; };
    choose(2);  // top right
    ASSERT_TRUE(monitor.isMonitoring());
    const QRect s = screen();
    movePointer(s.center());
    EXPECT_EQ(shown, 0);
    movePointer({s.right() - 4, s.top() + 4});
    EXPECT_EQ(shown, 1);
    movePointer({s.right() - 1, s.top() + 1});
    movePointer({s.right() - 8, s.top() + 8});
    EXPECT_EQ(shown, 1) << "moves inside the corner fire again";
    movePointer({s.right() - 100, s.top() + 100});
    movePointer({s.right(), s.top()});
    EXPECT_EQ(shown, 2);
    movePointer(s.center());
}

TEST_F(HotCornerMonitorTest, NoneAndValuesOutsideTheCornersFireNothingAndFollowNothing) {
    HotCornerMonitor monitor(defaults, notifications);
    int shown = 0;
    monitor.onAction = [&] { ++shown; };
    const QRect s = screen();
    for (std::int64_t raw : {0, 7, -1}) {
        choose(raw);
        EXPECT_FALSE(monitor.isMonitoring()) << raw;
        for (QPoint corner : {s.topLeft(), s.topRight(), s.bottomLeft(), s.bottomRight()}) {
            movePointer(s.center());
            movePointer(corner);
        }
        EXPECT_EQ(shown, 0) << raw;
    }
    // Switched back on, the corner works again.
    choose(3);  // bottom left
    movePointer(s.center());
    movePointer({s.left() + 2, s.bottom() - 2});
    EXPECT_EQ(shown, 1);
    movePointer(s.center());
}

}  // namespace
}  // namespace morlane
