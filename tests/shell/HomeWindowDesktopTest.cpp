#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <functional>

#include "conversation/core/ChatToolBarActions.h"
#include "engine/ChatDefaultsKeys.h"
#include "platform/InMemoryDefaults.h"
#include "platform/NotificationCenter.h"
#include "shell/HomeWindow.h"
#include "shell/OpenPanel.h"
#include "shell/settings/SettingsPane.h"
#include "shell/settings/SettingsWindow.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/qt/DesktopTools.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane {
namespace {

// Runs the event loop for a while: the checks after it are that the panel
// stays as it is, which only a stretch of time can show.
void pump(int milliseconds) {
    test::settleEvents(milliseconds);
}

QString tool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    xdotool.waitForFinished(15000);
    return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

// Another program's window, in the screen's top-left corner, away from the
// centred panel.
class OtherProgram {
public:
    OtherProgram() {
        xterm.start(QStringLiteral("xterm"),
                    {QStringLiteral("-geometry"), QStringLiteral("40x10+0+0"),
                     QStringLiteral("-title"), QStringLiteral("other-program")});
        xterm.waitForStarted(10000);
        window = test::findWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                    QStringLiteral("^other-program$")})
                     .value(0);
    }
    ~OtherProgram() {
        xterm.kill();
        xterm.waitForFinished(5000);
    }
    void click() {
        tool({QStringLiteral("mousemove"), QStringLiteral("40"), QStringLiteral("40"),
              QStringLiteral("click"), QStringLiteral("1")});
    }
    QProcess xterm;
    QString window;
};

class HomeWindowDesktopTest : public ::testing::Test {
protected:
    test::ManualScheduler scheduler;
    InMemoryDefaults defaults;
    NotificationCenter notifications{scheduler};
};

TEST_F(HomeWindowDesktopTest, AClickOnAnotherProgramHidesOnlyAnUnpinnedPanel) {
    for (bool pinned : {false, true}) {
        defaults.set(ChatDefaultsKeys::pinWindow(), pinned);
        HomeWindow panel(defaults, notifications);
        panel.setPage(new QLabel(QStringLiteral("page")));
        panel.handlePanelRequest(PanelRequest::show);
        ASSERT_TRUE(test::runEventsUntil([&] { return panel.isActiveWindow(); })) << pinned;
        // The window manager placed it where it was asked.
        const QRect screen = panel.screen()->geometry();
        EXPECT_NEAR(panel.frameGeometry().center().x(), screen.center().x(), 2) << pinned;
        EXPECT_NEAR(panel.frameGeometry().center().y(), screen.center().y(), 2) << pinned;
        test::saveScreenshot(
            panel, pinned ? QStringLiteral("panel-pinned") : QStringLiteral("panel-floating"));
        OtherProgram other;
        ASSERT_FALSE(other.window.isEmpty());
        other.click();
        ASSERT_TRUE(test::runEventsUntil(
            [] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
        if (pinned) {
            pump(300);
            EXPECT_TRUE(panel.isVisible());
            EXPECT_TRUE(panel.isDisplayed());
        } else {
            EXPECT_TRUE(test::runEventsUntil([&] { return !panel.isVisible(); }));
            EXPECT_FALSE(panel.isDisplayed());
        }
    }
}

TEST_F(HomeWindowDesktopTest, PinningAMappedPanelKeepsItWhereItIs) {
    HomeWindow panel(defaults, notifications);
    panel.handlePanelRequest(PanelRequest::show);
    ASSERT_TRUE(test::runEventsUntil([&] { return panel.isActiveWindow(); }));
    panel.move(panel.pos() + QPoint(30, 20));
    pump(200);
    const QRect before = panel.frameGeometry();
    defaults.set(ChatDefaultsKeys::pinWindow(), true);
    notifications.post(ChatToolBarActions::pinChanges);
    pump(300);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.frameGeometry(), before);
    // The window manager no longer keeps it above.
    const QString state = [&] {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(panel.winId()),
                                              QStringLiteral("_NET_WM_STATE")});
        xprop.waitForFinished(10000);
        return QString::fromUtf8(xprop.readAllStandardOutput());
    }();
    EXPECT_FALSE(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << state.toStdString();
}

// A settings pane with a view of a settings window's size.
class LargePane final : public SettingsPane {
public:
    QString paneIdentifier() const override { return QStringLiteral("general"); }
    QString paneTitle() const override { return QStringLiteral("General"); }
    QIcon toolbarItemIcon() const override { return {}; }
    QString toolbarItemDescription() const override { return paneTitle(); }
    QWidget* paneView() override {
        auto* view = new QLabel(QStringLiteral("settings"));
        view->setMinimumSize(560, 420);
        return view;
    }
};

// The windows top-level on the desktop, bottom first, as the window manager
// stacks them.
QStringList stackingOrder() {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    xprop.waitForFinished(10000);
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput());
    QStringList ids;
    for (const QString& part :
         line.mid(line.indexOf(QLatin1Char('#')) + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << QString::number(part.trimmed().toULongLong(nullptr, 16));
    return ids;
}

// Settings opened while the always-on-top panel shows come up above it,
// centred on the panel's screen, with the keyboard; the panel stays up.
TEST_F(HomeWindowDesktopTest, SettingsOpenAboveThePanelCentredOnItsScreen) {
    defaults.set(ChatDefaultsKeys::pinWindow(), false);
    HomeWindow panel(defaults, notifications);
    panel.setPage(new QLabel(QStringLiteral("page")));
    panel.handlePanelRequest(PanelRequest::show);
    ASSERT_TRUE(test::runEventsUntil([&] { return panel.isActiveWindow(); }));
    LargePane pane;
    SettingsWindow settings({&pane});
    settings.setAnchor([&] { return static_cast<QWidget*>(&panel); });
    settings.show();
    ASSERT_TRUE(test::runEventsUntil([&] { return settings.isActiveWindow(); }));
    pump(300);
    EXPECT_TRUE(panel.isVisible());
    const QStringList order = stackingOrder();
    const auto panelAt = order.indexOf(QString::number(panel.winId()));
    const auto settingsAt = order.indexOf(QString::number(settings.winId()));
    ASSERT_GE(panelAt, 0) << order.join(QLatin1Char(' ')).toStdString();
    ASSERT_GE(settingsAt, 0) << order.join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(settingsAt, panelAt) << "the panel covers the settings window";
    const QRect area = panel.screen()->availableGeometry();
    EXPECT_NEAR(settings.frameGeometry().center().x(), area.center().x(), 2);
    EXPECT_NEAR(settings.frameGeometry().center().y(), area.center().y(), 2);
    test::saveScreenshot(QApplication::primaryScreen()->grabWindow(0).toImage(),
                         QStringLiteral("settings-over-panel"));
}

// Asked for as the page asks: the focus reaches the dialog a moment after,
// and on a busy desktop only after the toolkit has told the program it lost
// the focus.
TEST_F(HomeWindowDesktopTest, AFileDialogOfThePanelKeepsItUp) {
    HomeWindow panel(defaults, notifications);
    auto* page = new QLabel(QStringLiteral("page"));
    panel.setPage(page);
    panel.handlePanelRequest(PanelRequest::show);
    ASSERT_TRUE(test::runEventsUntil([&] { return panel.isActiveWindow(); }));
    OpenPanel openPanel(page);
    bool completed = false;
    openPanel.setShowWindowPanel(true);
    openPanel.show(OpenPanelConfiguation::files(), [&](const QList<QUrl>&) { completed = true; });
    openPanel.setShowWindowPanel(false);
    QFileDialog* dialog = openPanel.currentDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return dialog->isActiveWindow(); }));
    pump(300);
    EXPECT_TRUE(panel.isVisible());
    dialog->reject();
    ASSERT_TRUE(test::runEventsUntil([&] { return completed; }));
    EXPECT_TRUE(test::runEventsUntil([&] { return panel.isActiveWindow(); }));
    EXPECT_TRUE(panel.isVisible());
}

// The hot key pressed twice in quick succession: the window manager's news
// that hiding took the focus from the panel arrives after the panel is
// shown again. The panel stays up, becomes the active window again, and
// still goes away when another program is clicked.
TEST_F(HomeWindowDesktopTest, CalledUpAgainAtOnceItStaysUpAndStillHidesForAnotherProgram) {
    OtherProgram other;
    ASSERT_FALSE(other.window.isEmpty());
    HomeWindow panel(defaults, notifications);
    panel.setPage(new QLabel(QStringLiteral("page")));
    panel.handlePanelRequest(PanelRequest::show);
    ASSERT_TRUE(test::runEventsUntil([&] { return panel.isActiveWindow(); }));
    for (int round = 0; round < 5; ++round) {
        panel.handlePanelRequest(PanelRequest::toggle);
        panel.handlePanelRequest(PanelRequest::toggle);
        EXPECT_TRUE(test::runEventsUntil([&] { return panel.isActiveWindow(); })) << round;
        pump(200);
        ASSERT_TRUE(panel.isVisible()) << round;
        ASSERT_TRUE(panel.isDisplayed()) << round;
    }
    other.click();
    EXPECT_TRUE(test::runEventsUntil([&] { return !panel.isVisible(); }));
    EXPECT_FALSE(panel.isDisplayed());
}

// News that the program lost the focus can reach the panel after the news
// that it has it again; the X server, asked, says the panel holds it.
TEST_F(HomeWindowDesktopTest, NewsOfALossOfFocusItHasSinceRegainedLeavesThePanelUp) {
    HomeWindow panel(defaults, notifications);
    panel.setPage(new QLabel(QStringLiteral("page")));
    panel.handlePanelRequest(PanelRequest::show);
    ASSERT_TRUE(test::runEventsUntil([&] { return panel.isActiveWindow(); }));
    pump(200);
    QMetaObject::invokeMethod(qApp, "applicationStateChanged", Qt::DirectConnection,
                              Q_ARG(Qt::ApplicationState, Qt::ApplicationInactive));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.isDisplayed());
}

}  // namespace
}  // namespace morlane
