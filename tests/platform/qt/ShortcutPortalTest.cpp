#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <memory>

#include "platform/InMemoryDefaults.h"
#include "platform/qt/GlobalShortcuts.h"
#include "platform/qt/ShortcutPortal.h"
#include "tests/support/qt/DesktopTools.h"
#include "tests/support/qt/PortalStandIn.h"
#include "tests/support/qt/PrivateBus.h"

// Global shortcuts through the desktop's GlobalShortcuts portal, against a
// stand-in portal on a bus of the test's own.
namespace morlane {
namespace {

using std::chrono::milliseconds;
using Answer = test::PortalStandIn::Answer;
using test::runEventsUntil;

// Portable text reads the same in any locale. A comma parts combinations, so "Ctrl+K, Ctrl+L"
// gives one sequence of two.
QKeySequence keys(const char* text) {
    return QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::PortableText);
}

class ShortcutPortalTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test starts without a working
    // bus and client.
    void SetUp() override {
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        client = bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(client.isConnected());
    }

    void offerPortal() {
        portal = std::make_unique<test::PortalStandIn>(bus.connect(QStringLiteral("portal")));
        ASSERT_TRUE(portal->isOffered());
    }

    // The four shortcuts as the program registers them, counting presses.
    void makeShortcuts(milliseconds limit = milliseconds(5000)) {
        // The limit bounds the wait for the portal's answer. On a second call the new object is
        // built before the old one is destroyed, and the four names are then registered with the
        // new one.
        shortcuts = std::make_unique<GlobalShortcuts>(settings, new ShortcutPortal(client, limit));
        // Not in name order, while the binding test expects the bound list sorted by name: the
        // order of registration must not show there.
        const std::pair<const char*, const char*> rows[] = {{"toggleShowPanel", "Ctrl+Alt+Space"},
                                                            {"switchNextTab", "Meta+]"},
                                                            {"switchPreviousTab", "Meta+["},
                                                            {"newTab", "Meta+Shift+N"}};
        for (const auto& [name, defaultKeys] : rows) {
            const QString id = QString::fromLatin1(name);
            // The id is captured by value because the callback runs long after this turn of the
            // loop.
            shortcuts->registerShortcut(
                id, keys(defaultKeys), [this, id] { pressed.push_back(id); },
                QStringLiteral("Described ") + id);
        }
    }

    // Idle counts as unsettled too, since a wait may begin before the first request is made.
    // Failure, cancellation and a missing portal also end the wait, so callers must check which
    // state was reached. Needs makeShortcuts first, as it dereferences the shortcuts.
    bool settled() const {
        const auto state = shortcuts->portal()->state();
        return state != ShortcutPortal::State::idle && state != ShortcutPortal::State::binding;
    }

    test::PrivateBus bus;
    // QDBusConnection has no default constructor, so it starts from a null name and SetUp replaces
    // it.
    QDBusConnection client{QString()};
    // Null as long as no portal is offered.
    std::unique_ptr<test::PortalStandIn> portal;
    InMemoryDefaults settings;
    // Declared after the bus, the client and the settings, and so destroyed before them.
    std::unique_ptr<GlobalShortcuts> shortcuts;
    std::vector<QString> pressed;
};

TEST_F(ShortcutPortalTest, BindsTheNamesWithDescriptionsAndKeysAndActsOnActivated) {
    offerPortal();
    makeShortcuts();
    // Checked before the event loop runs: the route is settled by the choice of portal, not by its
    // answer.
    EXPECT_EQ(shortcuts->route(), GlobalShortcuts::Route::portal);
    ASSERT_TRUE(runEventsUntil([&] { return settled(); }));
    ASSERT_EQ(shortcuts->portal()->state(), ShortcutPortal::State::bound)
        << shortcuts->portal()->failure().toStdString();
    EXPECT_TRUE(shortcuts->isAvailable());
    // Registered together, bound in one request of one session.
    EXPECT_EQ(portal->sessionsCreated, 1);
    EXPECT_EQ(portal->bindCalls, 1);

    struct Row {
        const char* name;
        const char* trigger;
    };
    const Row rows[] = {{"newTab", "SHIFT+LOGO+n"},
                        {"switchNextTab", "LOGO+bracketright"},
                        {"switchPreviousTab", "LOGO+bracketleft"},
                        {"toggleShowPanel", "CTRL+ALT+space"}};
    // Fatal, because the loop indexes the bound list up to this size.
    ASSERT_EQ(portal->bound.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const QString name = QString::fromLatin1(rows[i].name);
        EXPECT_EQ(portal->bound[i].name, name);
        EXPECT_EQ(portal->bound[i].description, QStringLiteral("Described ") + name);
        EXPECT_EQ(portal->bound[i].preferredTrigger, QString::fromLatin1(rows[i].trigger));
        // What the desktop reports is what the recorder shows.
        EXPECT_EQ(shortcuts->trigger(name),
                  test::PortalStandIn::describedTrigger(QString::fromLatin1(rows[i].trigger)));
        EXPECT_TRUE(shortcuts->isActive(name));
    }

    // Presses in our session act; another session's and unknown names do not.
    portal->activate(QStringLiteral("toggleShowPanel"));
    portal->activate(QStringLiteral("newTab"));
    // The name is a bound one, so nothing but the foreign session path can keep this press from
    // acting.
    portal->activate(QStringLiteral("toggleShowPanel"),
                     QStringLiteral("/org/freedesktop/portal/desktop/session/other/s"));
    portal->activate(QStringLiteral("noSuchShortcut"));
    ASSERT_TRUE(runEventsUntil([&] { return pressed.size() >= 2; }));
    // The other two are to act on nothing: a while for a wrong press to show.
    test::settleEvents(200);
    EXPECT_EQ(pressed,
              (std::vector<QString>{QStringLiteral("toggleShowPanel"), QStringLiteral("newTab")}));

    // The desktop owns the keys: the recorder's change call changes nothing.
    EXPECT_EQ(shortcuts->setShortcut(QStringLiteral("newTab"), keys("Ctrl+Alt+T")),
              GlobalShortcuts::Change::desktopChooses);
    EXPECT_EQ(settings.get(GlobalShortcuts::settingsKey(QStringLiteral("newTab"))), "");
}

TEST_F(ShortcutPortalTest, KeysChangedInTheDesktopAreReportedAgain) {
    offerPortal();
    makeShortcuts();
    ASSERT_TRUE(runEventsUntil([&] { return settled(); }));
    // Made after binding has settled; an earlier spy could count a signal from the binding itself
    // and end the wait before the new keys arrive.
    QSignalSpy changed(shortcuts.get(), &GlobalShortcuts::portalChanged);
    portal->changeTrigger(QStringLiteral("switchNextTab"), QStringLiteral("CTRL+ALT+n"));
    ASSERT_TRUE(runEventsUntil([&] { return changed.count() > 0; }));
    EXPECT_EQ(shortcuts->trigger(QStringLiteral("switchNextTab")),
              test::PortalStandIn::describedTrigger(QStringLiteral("CTRL+ALT+n")));
}

TEST_F(ShortcutPortalTest, APortalThatDoesNotBindIsNeverTakenForWorking) {
    struct Case {
        const char* what;
        bool offered;
        Answer session;
        Answer bind;
        ShortcutPortal::State state;
        const char* failureHolds;  // empty: no failure text
    };
    const Case cases[] = {
        {"the user cancels the session", true, Answer::cancel, Answer::success,
         ShortcutPortal::State::cancelled, ""},
        {"the user cancels the binding", true, Answer::success, Answer::cancel,
         ShortcutPortal::State::cancelled, ""},
        {"the portal fails", true, Answer::success, Answer::fail, ShortcutPortal::State::failed,
         "response 2"},
        {"the portal stays silent", true, Answer::silent, Answer::success,
         ShortcutPortal::State::failed, "no answer within"},
        {"no portal on the bus", false, Answer::success, Answer::success,
         ShortcutPortal::State::missing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is shared by the rows, so the last row's portal has to go first: otherwise
        // the row without a portal would still find one on the bus.
        portal.reset();
        pressed.clear();
        if (c.offered) {
            offerPortal();
            // The answers are set before the shortcuts are made, so the first request already
            // meets them.
            portal->sessionAnswer = c.session;
            portal->bindAnswer = c.bind;
        }
        // The silent row has to wait this limit out, so it is far shorter than the default of five
        // seconds.
        makeShortcuts(milliseconds(400));
        ASSERT_TRUE(runEventsUntil([&] { return settled(); }));
        EXPECT_EQ(shortcuts->portal()->state(), c.state);
        EXPECT_FALSE(shortcuts->isAvailable());
        EXPECT_FALSE(shortcuts->isActive(QStringLiteral("toggleShowPanel")));
        const QString failure = shortcuts->portal()->failure();
        // Tests for a first character, that is, for a non-empty text. The row without a portal
        // takes neither branch, so its failure text is not compared.
        if (*c.failureHolds) {
            EXPECT_TRUE(failure.contains(QString::fromLatin1(c.failureHolds)))
                << failure.toStdString();
        } else if (c.state == ShortcutPortal::State::cancelled) {
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        }
        // A late press of a session that never came about acts on nothing.
        if (portal) portal->activate(QStringLiteral("toggleShowPanel"));
        test::settleEvents(100);
        EXPECT_TRUE(pressed.empty());
    }
}

TEST(ShortcutPortalTriggers, KeysAreWrittenInThePortalsForm) {
    // Modifiers and function keys stay upper case, while the space key and letters turn lower case
    // and punctuation is spelled out by name, as in "bracketright".
    const std::pair<const char*, const char*> cases[] = {
        {"Ctrl+Alt+Space", "CTRL+ALT+space"},
        {"Meta+]", "LOGO+bracketright"},
        {"Meta+Shift+N", "SHIFT+LOGO+n"},
        {"Ctrl+F5", "CTRL+F5"},
        {"Alt+7", "ALT+7"},
        // Not one combination: no preference at all.
        {"Ctrl+K, Ctrl+L", ""},
        {"", ""},
    };
    for (const auto& [sequence, trigger] : cases)
        EXPECT_EQ(ShortcutPortal::triggerText(keys(sequence)), QString::fromLatin1(trigger))
            << sequence;
}

}  // namespace
}  // namespace morlane
