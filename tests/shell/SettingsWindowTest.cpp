/*
 * Checks the settings window built by the fixture: which pane show() opens, its size and place,
 * toolbar, control names and account tabs. SetUp builds a window before each test; one test builds
 * again under each palette, and another goes through a SettingsWindowController, which makes a
 * window of its own. Several tests are sequences over one window in which a step depends on the
 * pane or tab the step before left open, so the order of their tables matters.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <vector>

#include "shell/settings/SettingsWindowController.h"
#include "tests/shell/SettingsWindowFixture.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane {
namespace {

class SettingsWindowTest : public test::SettingsWindowFixture {
protected:
    void SetUp() override { build(); }
};

// The rows run in order on one window. The third names no pane and must stay on account because
// the second went there; the fourth names an unknown pane and must leave account open as well.
TEST_F(SettingsWindowTest, OpensOnTheLastPaneOrTheOneNamed) {
    struct Step {
        std::optional<QString> pane;  // none: show()
        QString shown;
    };
    const Step steps[] = {
        {std::nullopt, QStringLiteral("general")},
        {QStringLiteral("account"), QStringLiteral("account")},
        {std::nullopt, QStringLiteral("account")},
        {QStringLiteral("no-such-pane"), QStringLiteral("account")},
        {QStringLiteral("general"), QStringLiteral("general")},
    };
    for (const auto& step : steps) {
        if (step.pane) {
            window->show(*step.pane);
        } else {
            window->show();
        }
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->currentPaneIdentifier(), step.shown);
        // The title is the pane's name with a capital, so in lower case it equals the identifier:
        // "Account" against "account".
        EXPECT_EQ(window->windowTitle().toLower(), step.shown);
    }
}

// The window keeps one size from pane to pane, and opens centred on the
// screen of the window it is anchored to (the panel), on top like it.
TEST_F(SettingsWindowTest, OneSizeForEveryPaneCentredOnThePanelsScreenAndOnTop) {
    QWidget panel;
    // Small and near the corner, so that a window centred on the panel itself would fail the
    // checks for the middle of the screen.
    panel.setGeometry(40, 40, 200, 100);
    panel.show();
    window->setAnchor([&] { return &panel; });
    window->show(QStringLiteral("general"));
    // Taken on general, then compared after going to account and after coming back, since a pane
    // could change the size in either direction.
    const QSize general = window->size();
    window->show(QStringLiteral("account"));
    EXPECT_EQ(window->size(), general) << "the window changed size with the pane";
    window->show(QStringLiteral("general"));
    EXPECT_EQ(window->size(), general);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    const QRect area = panel.screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    // Centring is only asked for where the frame fits; the 2 pixels allow for rounding. With an
    // area from 0 to 1279 and a frame 600 wide at 340, both centres are at 639. A frame 1400 wide
    // would have to start at the area's left edge, 0, instead.
    if (frame.width() <= area.width())
        EXPECT_NEAR(frame.center().x(), area.center().x(), 2);
    else
        EXPECT_EQ(frame.left(), area.left());
    if (frame.height() <= area.height())
        EXPECT_NEAR(frame.center().y(), area.center().y(), 2);
    else
        EXPECT_EQ(frame.top(), area.top());
}

TEST_F(SettingsWindowTest, TheToolbarHasAButtonPerPaneInOrder) {
    window->show();
    ASSERT_TRUE(window->toolbar()->isVisible());
    const auto actions = window->toolbar()->actions();
    // One action for each of the fixture's two panes, in the order they were given to the window.
    // An action's objectName is the pane's identifier, its text the caption.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->objectName(), QStringLiteral("general"));
    EXPECT_EQ(actions[0]->text(), QStringLiteral("General"));
    EXPECT_EQ(actions[1]->objectName(), QStringLiteral("account"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Account"));
    EXPECT_FALSE(actions[0]->icon().isNull());
    // The button is found by the identifier plus "Button". A screen reader gets a fuller name,
    // "Account settings", than the caption "Account".
    auto* accountButton = window->findChild<QToolButton*>(QStringLiteral("accountButton"));
    ASSERT_NE(accountButton, nullptr);
    EXPECT_EQ(accountButton->accessibleName(), QStringLiteral("Account settings"));
    QTest::mouseClick(accountButton, Qt::LeftButton);
    EXPECT_EQ(window->currentPaneIdentifier(), QStringLiteral("account"));
}

TEST_F(SettingsWindowTest, EveryControlCarriesItsName) {
    window->show(QStringLiteral("account"));
    const auto unnamed = test::unnamedControls(*window);
    // One failure for each widget, so a single run names the class of every control that lacks a
    // name.
    for (QWidget* widget : unnamed) ADD_FAILURE() << widget->metaObject()->className();
    // The list mixes controls of both panes. findChild also finds hidden widgets, so those of the
    // general pane are found while account is showing.
    for (const char* name :
         {"launchCheckButton", "hotCornerButton", "fontSlider", "fontSizeLabel", "hostField",
          "apiKeyField", "keyField", "resourceField", "versionField", "gpt35Field",
          "gpt35_16kField", "gpt4Field", "gpt4_32kField", "tabView"}) {
        EXPECT_NE(window->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    }
}

TEST_F(SettingsWindowTest, TheApplicationAddsATabWhereItWants) {
    auto* service = new QLabel(QStringLiteral("built-in service"));
    service->setObjectName(QStringLiteral("serviceTab"));
    // The position puts this tab first; the cloud tab below gives none and goes to the end. From
    // OpenAI, Azure the order thus becomes Service, OpenAI, Azure, Cloud.
    account->addTab({service, QStringLiteral("Service")}, 0);
    auto* cloud = new QLabel(QStringLiteral("cloud"));
    cloud->setObjectName(QStringLiteral("cloudTab"));
    account->addTab({cloud, QStringLiteral("Cloud")});
    QTabWidget* tabs = account->tabView();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->widget(0), service);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("OpenAI"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Azure"));
    EXPECT_EQ(tabs->widget(3), cloud);
}

TEST_F(SettingsWindowTest, TheAccountPaneOpensOnTheTabOfTheBackEndAskedFor) {
    // Given the fixture's services but not its window: the checks below look at
    // controller.window(), never at the fixture's window.
    SettingsWindowController controller({.defaults = defaults,
                                         .notifications = notifications,
                                         .scheduler = scheduler,
                                         .secrets = secrets,
                                         .toast = toast,
                                         .launchAtLogin = launch,
                                         .shortcuts = shortcuts.get()});
    // As the application adds the built-in service's tab: first, before the
    // window is made.
    controller.addAccountTab([] { return new QLabel(QStringLiteral("built-in service")); },
                             QStringLiteral("Built-in service"), 0, QStringLiteral("buildIn"));
    struct Case {
        QString backEnd;
        QString shownTab;
    };
    // The order matters: the last two rows expect OpenAI only because the third row opened it. The
    // back end "buildIn" is matched by the identifier given to addAccountTab, not by the tab's
    // caption.
    const std::vector<Case> cases = {
        {QStringLiteral("azure"), QStringLiteral("Azure")},
        {QStringLiteral("buildIn"), QStringLiteral("Built-in service")},
        {QStringLiteral("openai"), QStringLiteral("OpenAI")},
        // None asked for, or one without a tab: the tab last shown.
        {QString(), QStringLiteral("OpenAI")},
        {QStringLiteral("cloud"), QStringLiteral("OpenAI")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backEnd.toStdString());
        // Leaves the account pane before each row, so that showAccountTab has to switch the pane
        // as well as the tab.
        controller.show(QStringLiteral("general"));
        controller.showAccountTab(c.backEnd);
        ASSERT_NE(controller.window(), nullptr);
        EXPECT_EQ(controller.window()->currentPaneIdentifier(), QStringLiteral("account"));
        auto* tabs = controller.window()->findChild<QTabWidget*>(QStringLiteral("tabView"));
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->tabText(tabs->currentIndex()), c.shownTab);
    }
    controller.window()->hide();
}

TEST_F(SettingsWindowTest, ScreenshotsOfEachPaneInLightAndDark) {
    struct Scheme {
        const char* name;
        QPalette palette;
    };
    const Scheme schemes[] = {{"light", test::lightPalette()}, {"dark", test::darkPalette()}};
    for (const auto& scheme : schemes) {
        // Lives for one pass of the loop and must be in place before build(), so that the window
        // and its panes are created under this palette.
        test::ScopedApplicationPalette palette(scheme.palette);
        // Made under the scheme, as the desktop's palette is there at start.
        build();
        // Makes sure the window really took the scheme's palette, as otherwise the light and dark
        // pictures could come out alike; on failure the application's colour is printed for
        // comparison.
        EXPECT_EQ(window->palette().color(QPalette::Window), scheme.palette.color(QPalette::Window))
            << qPrintable(QApplication::palette().color(QPalette::Window).name());
        window->show(QStringLiteral("general"));
        const QString suffix = QString::fromLatin1(scheme.name);
        test::saveScreenshot(*window, QStringLiteral("settings-general-") + suffix);
        window->show(QStringLiteral("account"));
        // Tab 0 is OpenAI and tab 1 Azure, the order in which build() hands them to the account
        // pane.
        account->tabView()->setCurrentIndex(0);
        test::saveScreenshot(*window, QStringLiteral("settings-account-openai-") + suffix);
        account->tabView()->setCurrentIndex(1);
        test::saveScreenshot(*window, QStringLiteral("settings-account-azure-") + suffix);
        // One size for both panes, going there or coming back, and each
        // pane has all the room it asks for.
        window->show(QStringLiteral("general"));
        // Taken after coming back from account, so the loop below goes there once more and back,
        // each time against this size.
        const QSize size = window->size();
        for (const char* pane : {"account", "general"}) {
            window->show(QString::fromLatin1(pane));
            EXPECT_EQ(window->size(), size) << pane;
        }
        // Read from the fixture's pointers inside the loop, as build() has replaced both panes in
        // this pass. A view smaller than its minimum size hint would have its content cut off or
        // squeezed.
        for (QWidget* view : {general->paneView(), account->paneView()}) {
            EXPECT_GE(view->height(), view->minimumSizeHint().height());
            EXPECT_GE(view->width(), view->minimumSizeHint().width());
        }
    }
}

}  // namespace
}  // namespace morlane
