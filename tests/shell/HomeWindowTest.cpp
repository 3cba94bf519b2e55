#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWindow>

#include "conversation/core/ChatToolBarActions.h"
#include "engine/ChatDefaultsKeys.h"
#include "platform/InMemoryDefaults.h"
#include "platform/NotificationCenter.h"
#include "shell/HomeWindow.h"
#include "shell/OpenPanel.h"
#include "shell/core/ScreenGeometry.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/qt/DesktopTools.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane {
namespace {

// What the window system says when another program takes the focus.
void tellProgramInactive() {
    QMetaObject::invokeMethod(qApp, "applicationStateChanged", Qt::DirectConnection,
                              Q_ARG(Qt::ApplicationState, Qt::ApplicationInactive));
}

class HomeWindowTest : public ::testing::Test {
protected:
    test::ManualScheduler scheduler;
    InMemoryDefaults defaults;
    NotificationCenter notifications{scheduler};
};

TEST_F(HomeWindowTest, CentredOnItsScreenAndShownByTheFirstShowRequest) {
    HomeWindow panel(defaults, notifications);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.isDisplayed());
    const QRect screen = panel.screen()->geometry();
    const auto origin = centredOrigin({screen.x(), screen.y(), screen.width(), screen.height()},
                                      {panel.width(), panel.height()});
    EXPECT_EQ(panel.pos(), QPoint(origin.x, origin.y));
    EXPECT_TRUE(screen.contains(panel.geometry()));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::Tool));
    panel.handlePanelRequest(PanelRequest::show);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.isDisplayed());
}

TEST_F(HomeWindowTest, TheHotKeyActionsShowHideAndToggle) {
    struct Case {
        const char* name;
        bool pinned;
        std::vector<PanelRequest> requests;
        bool visible;
    };
    const Case cases[] = {
        {"toggle a hidden panel", false, {PanelRequest::toggle}, true},
        {"toggle twice", false, {PanelRequest::toggle, PanelRequest::toggle}, false},
        {"toggle a pinned visible panel", true, {PanelRequest::show, PanelRequest::toggle}, true},
        {"hide a pinned panel", true, {PanelRequest::show, PanelRequest::hide}, false},
        {"show a shown panel", false, {PanelRequest::show, PanelRequest::show}, true},
    };
    for (const auto& c : cases) {
        defaults.set(ChatDefaultsKeys::pinWindow(), c.pinned);
        HomeWindow panel(defaults, notifications);
        const QPoint where = panel.pos();
        for (auto request : c.requests) panel.handlePanelRequest(request);
        EXPECT_EQ(panel.isVisible(), c.visible) << c.name;
        EXPECT_EQ(panel.isDisplayed(), c.visible) << c.name;
        EXPECT_EQ(panel.pos(), where) << c.name;
    }
}

TEST_F(HomeWindowTest, PinningDropsOnTopInPlaceWithoutHidingOrMoving) {
    HomeWindow panel(defaults, notifications);
    panel.handlePanelRequest(PanelRequest::show);
    panel.move(panel.pos() + QPoint(40, 30));
    const QRect before = panel.geometry();
    defaults.set(ChatDefaultsKeys::pinWindow(), true);
    notifications.post(ChatToolBarActions::pinChanges);
    EXPECT_FALSE(panel.isFloatingPanel());
    EXPECT_FALSE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(panel.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.geometry(), before);
    defaults.set(ChatDefaultsKeys::pinWindow(), false);
    notifications.post(ChatToolBarActions::pinChanges);
    EXPECT_TRUE(panel.isFloatingPanel());
    EXPECT_TRUE(panel.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.geometry(), before);
}

TEST_F(HomeWindowTest, AProgramCloseIsAcceptedAndThePageFillsThePanel) {
    HomeWindow panel(defaults, notifications);
    auto* page = new QLabel(QStringLiteral("page"));
    page->setObjectName(QStringLiteral("chatPageViewController"));
    panel.setPage(page);
    panel.handlePanelRequest(PanelRequest::show);
    EXPECT_EQ(page->geometry(), panel.rect());
    // A close from the program itself, as quitting closes every window,
    // is accepted: a refusal would call the quit off.
    EXPECT_TRUE(panel.close());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.isDisplayed());
    // A new page takes the place of the old one.
    QPointer<QWidget> old = page;
    panel.setPage(new QLabel(QStringLiteral("second")));
    EXPECT_TRUE(old.isNull());
}

TEST_F(HomeWindowTest, TheDeactivationHideGoesThroughThePoster) {
    std::vector<PanelRequest> posted;
    HomeWindow panel(defaults, notifications,
                     [&](PanelRequest request) { posted.push_back(request); });
    panel.handlePanelRequest(PanelRequest::show);
    ASSERT_TRUE(test::runEventsUntil([&] { return panel.isActiveWindow(); }));
    tellProgramInactive();
    EXPECT_EQ(posted, std::vector<PanelRequest>{PanelRequest::hide});
    posted.clear();
    panel.setShowingFilePanel(true);
    tellProgramInactive();
    EXPECT_TRUE(posted.empty());
}

// A file dialog the panel asks for takes the focus from it a moment after it
// is asked for, later still on a busy desktop: the panel stays up from the
// request until the dialog closes, and hides for losing the focus after.
TEST_F(HomeWindowTest, ItsOwnFileDialogKeepsThePanelUpUntilItCloses) {
    std::vector<PanelRequest> posted;
    HomeWindow panel(defaults, notifications,
                     [&](PanelRequest request) { posted.push_back(request); });
    auto* page = new QLabel(QStringLiteral("page"));
    panel.setPage(page);
    panel.handlePanelRequest(PanelRequest::show);
    ASSERT_TRUE(test::runEventsUntil([&] { return panel.isActiveWindow(); }));
    OpenPanel openPanel(page);
    int completions = 0;
    openPanel.setShowWindowPanel(true);
    tellProgramInactive();
    EXPECT_TRUE(posted.empty()) << "hidden while its dialog was asked for";
    openPanel.show(OpenPanelConfiguation::files(), [&](const QList<QUrl>&) { ++completions; });
    openPanel.setShowWindowPanel(false);
    tellProgramInactive();
    EXPECT_TRUE(posted.empty()) << "hidden while its dialog was coming up";
    QFileDialog* dialog = openPanel.currentDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(test::runEventsUntil([&] { return completions == 1; }));
    tellProgramInactive();
    EXPECT_EQ(posted, std::vector<PanelRequest>{PanelRequest::hide});
}

// The hot key pressed twice in quick succession: hiding the active panel
// takes the focus from it, and the desktop's news of that arrives after the
// panel is shown again. The panel the user just called up stays; once it
// is active again, losing the focus hides it as ever.
TEST_F(HomeWindowTest, CalledUpAgainAtOnceItOutlivesTheLateNewsThatHidingTookTheFocus) {
    HomeWindow panel(defaults, notifications);
    panel.setPage(new QLabel(QStringLiteral("page")));
    panel.handlePanelRequest(PanelRequest::show);
    ASSERT_TRUE(test::runEventsUntil([&] { return panel.isActiveWindow(); }));
    panel.handlePanelRequest(PanelRequest::toggle);
    EXPECT_FALSE(panel.isVisible());
    panel.handlePanelRequest(PanelRequest::toggle);
    tellProgramInactive();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.isDisplayed());

    // The window system makes it the active window again (here the
    // offscreen one never took the focus from it, so it is told).
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(panel.isActiveWindow());
    tellProgramInactive();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.isDisplayed());
}

// The window system's news that the panel got the focus can arrive after
// the hot key hid it again; the toolkit then moves the keyboard focus inside
// the hidden panel to its first field. Called up again, the panel has the
// focus where the user left it.
TEST_F(HomeWindowTest, CalledUpAgainItKeepsTheFocusWhereItWasWhenHidden) {
    HomeWindow panel(defaults, notifications);
    auto* page = new QWidget;
    auto* first = new QLineEdit(page);
    auto* message = new QLineEdit(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(first);
    layout->addWidget(message);
    panel.setPage(page);
    panel.handlePanelRequest(PanelRequest::show);
    message->setFocus();
    ASSERT_EQ(panel.focusWidget(), message);
    panel.handlePanelRequest(PanelRequest::toggle);
    QApplication::setActiveWindow(&panel);
    QApplication::setActiveWindow(nullptr);
    panel.handlePanelRequest(PanelRequest::toggle);
    ASSERT_TRUE(test::runEventsUntil([&] { return panel.isActiveWindow(); }));
    EXPECT_EQ(panel.focusWidget(), message);
    EXPECT_TRUE(message->hasFocus());
}

}  // namespace
}  // namespace morlane
