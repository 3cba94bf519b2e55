/*
 * Drives the chain from a scripted shortcut portal to the settings pane: GlobalShortcuts binds
 * through a ShortcutPortal, HotKeyFactory registers the hot keys on it and feeds the hot-key bus,
 * and the pane reads the same GlobalShortcuts for its note and key fields. A test offers the
 * portal, or leaves it out, before start(), then runs events until settled() and looks at the
 * note, the fields and the toasts. One test follows a successful binding as far as key presses
 * arriving on the bus, the other the ways in which binding does not come about.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>

#include "foundation/HotKeyTexts.h"
#include "platform/qt/ShortcutPortal.h"
#include "shell/HotKeyFactory.h"
#include "shell/ShortcutCaptions.h"
#include "tests/shell/SettingsWindowFixture.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/PortalStandIn.h"
#include "tests/support/qt/PrivateBus.h"
#include "tests/support/qt/Screenshots.h"

// The hot keys on a Wayland session: the desktop's GlobalShortcuts portal
// (a stand-in on a private bus) binds them, its presses reach the hot-key
// bus, and the general pane shows the desktop's keys; where the portal
// does not bind them the user is told, once, how else to call Morlane up.
namespace morlane {
namespace {

using Answer = test::PortalStandIn::Answer;

// Borrows the settings, scheduler, launch and toast objects of the base but not its window:
// build() is not called here, so the base's own shortcuts and window stay null and the pane stands
// alone.
class PortalShortcutsPaneTest : public test::SettingsWindowFixture {
protected:
    void SetUp() override { ASSERT_TRUE(privateBus.isRunning()); }

    // Has to run before start(), which is when the client connects and the hot keys are
    // registered. The assertion inside ends only this helper, not the test that called it.
    void offerPortal() {
        portal =
            std::make_unique<test::PortalStandIn>(privateBus.connect(QStringLiteral("portal")));
        ASSERT_TRUE(portal->isOffered());
    }

    // What the application does on a Wayland session, with the pane made
    // over the same shortcuts.
    void start() {
        portalShortcuts = std::make_unique<GlobalShortcuts>(
            defaults, new ShortcutPortal(privateBus.connect(QStringLiteral("client")),
                                         std::chrono::milliseconds(400)));
        factory = std::make_unique<HotKeyFactory>(hotKeys, *portalShortcuts, toaster);
        factory->registerHotKeys();
        pane =
            std::make_unique<GeneralSettingsViewController>(GeneralSettingsViewController::Services{
                defaults, notifications, scheduler, launch, toast, portalShortcuts.get()});
        pane->resize(600, pane->sizeHint().height());
    }

    // Idle and binding are the two states without an outcome; any other counts as settled, a
    // refusal or timeout as much as a success. Needs start() first, since portalShortcuts is null
    // until then.
    bool settled() const {
        const auto state = portalShortcuts->portal()->state();
        return state != ShortcutPortal::State::idle && state != ShortcutPortal::State::binding;
    }

    // Gives the note as plain text, or an empty string when the label is missing or hidden. The
    // label holds rich text, so tags are dropped and runs of white space collapsed before it is
    // compared. It asks isHidden(), not isVisible(), because a child of a pane not yet shown is
    // never visible.
    QString note() const {
        auto* label = pane->findChild<QLabel*>(QStringLiteral("shortcutNote"));
        return label && !label->isHidden()
                   ? QTextDocumentFragment::fromHtml(label->text()).toPlainText().simplified()
                   : QString();
    }

    // The pane and the factory were both given portalShortcuts, so they go before it; the base
    // then clears its toast and pending deletions.
    void TearDown() override {
        pane.reset();
        factory.reset();
        portalShortcuts.reset();
        SettingsWindowFixture::TearDown();
    }

    test::PrivateBus privateBus;
    std::unique_ptr<test::PortalStandIn> portal;
    HotKeyBus hotKeys{scheduler};
    test::RecordingToaster toaster;
    std::vector<HotKeyAction> heard;
    // Declared after hotKeys and heard, which it uses: members are destroyed in reverse order, so
    // the subscription ends while both still exist.
    HotKeySubscription listener{hotKeys, [this](HotKeyAction a) { heard.push_back(a); }};
    std::unique_ptr<GlobalShortcuts> portalShortcuts;
    std::unique_ptr<HotKeyFactory> factory;
    std::unique_ptr<GeneralSettingsViewController> pane;
};

TEST_F(PortalShortcutsPaneTest, TheDesktopsKeysShowAndItsPressesReachTheBus) {
    offerPortal();
    start();
    // No events are awaited between start() and this check, so the note still shows the question
    // to the desktop, not its answer.
    EXPECT_EQ(note().toStdString(), HotKeyTexts::shortcutsAskingDesktop.value());
    ASSERT_TRUE(test::runEventsUntil([&] { return settled(); }, 5000));
    EXPECT_EQ(note().toStdString(), HotKeyTexts::shortcutsByDesktop.value());

    // Bound under the captions of the pane's rows.
    for (const auto& bound : portal->bound)
        EXPECT_EQ(bound.description, shortcutCaption(bound.name)) << bound.name.toStdString();
    const std::pair<const char*, const char*> rows[] = {{"toggleShowPanel", "CTRL+ALT+space"},
                                                        {"switchNextTab", "LOGO+bracketright"},
                                                        {"newTab", "SHIFT+LOGO+n"}};
    for (const auto& [name, trigger] : rows) {
        SCOPED_TRACE(name);
        auto* field =
            pane->findChild<QPushButton*>(QString::fromLatin1(name) + QStringLiteral("Recorder"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(),
                  test::PortalStandIn::describedTrigger(QString::fromLatin1(trigger)));
        // Keys are changed in the desktop, not here.
        EXPECT_FALSE(field->isEnabled());
        // A key that cannot be changed here has nothing to reset either.
        EXPECT_TRUE(
            pane->findChild<QToolButton*>(QString::fromLatin1(name) + QStringLiteral("Reset"))
                ->isHidden());
    }
    EXPECT_TRUE(toaster.shown.empty());

    // The names differ from the actions they cause: toggleShowPanel must arrive as togglePanel and
    // switchPreviousTab as previousPage. Presses travel over the private bus, hence the wait for
    // two entries before the order is compared.
    portal->activate(QStringLiteral("toggleShowPanel"));
    portal->activate(QStringLiteral("switchPreviousTab"));
    ASSERT_TRUE(test::runEventsUntil([&] { return heard.size() >= 2; }, 5000));
    EXPECT_EQ(heard, (std::vector{HotKeyAction::togglePanel, HotKeyAction::previousPage}));

    for (const auto& [scheme, palette] :
         {std::pair{"light", test::lightPalette()}, std::pair{"dark", test::darkPalette()}}) {
        test::ScopedApplicationPalette applied(palette);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        test::saveScreenshot(
            *pane, QStringLiteral("settings-general-wayland-") + QString::fromLatin1(scheme));
    }
}

TEST_F(PortalShortcutsPaneTest, WithoutBoundKeysTheUserIsToldOnceHowToCallMorlaneUp) {
    struct Case {
        const char* what;
        bool offered;
        Answer bind;
        const char* noteHolds;
    };
    // noteHolds is looked for in the pane's note only. The silent row's note has to give the
    // reason, while the toast must carry the command in all three rows.
    const Case cases[] = {
        {"no portal", false, Answer::success, "morlane --toggle-panel"},
        {"the user cancels", true, Answer::cancel, "morlane --toggle-panel"},
        {"a silent portal", true, Answer::silent, "no answer within"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        portal.reset();
        toaster.shown.clear();
        if (c.offered) {
            offerPortal();
            portal->bindAnswer = c.bind;
        }
        start();
        ASSERT_TRUE(test::runEventsUntil([&] { return settled(); }, 5000));
        EXPECT_TRUE(note().contains(QString::fromLatin1(c.noteHolds))) << note().toStdString();
        // One warning with the command, never an error, and not repeated (a
        // while for a repeat to show).
        ASSERT_TRUE(test::runEventsUntil([&] { return !toaster.shown.empty(); }));
        test::settleEvents(100);
        ASSERT_EQ(toaster.shown.size(), 1u);
        EXPECT_EQ(toaster.shown[0].kind, Toaster::Kind::warning);
        EXPECT_NE(toaster.shown[0].subtitle.find("morlane --toggle-panel"), std::string::npos);
        EXPECT_TRUE(toaster.errors.empty());
    }
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    test::saveScreenshot(*pane, QStringLiteral("settings-general-wayland-no-portal"));
}

}  // namespace
}  // namespace morlane
