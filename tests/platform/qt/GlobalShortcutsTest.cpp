#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/InMemoryDefaults.h"
#include "platform/qt/GlobalShortcuts.h"
#include "tests/support/qt/DesktopTools.h"
#include "tests/support/qt/OtherClientGrab.h"

// Global shortcuts on the test desktop: a terminal has the focus, xdotool
// types as a user would, and the keys must still reach us.
namespace morlane {
namespace {

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool xdotool(const QStringList& arguments) {
    return run(QStringLiteral("xdotool"), arguments);
}

// Gives the test's terminal the focus once its window is up.
[[nodiscard]] bool focusTerminal() {
    const QString terminal =
        test::findWindows({QStringLiteral("--class"), QStringLiteral("HotKeyTerm")}).value(0);
    return !terminal.isEmpty() &&
           xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), terminal});
}

// Lets the X server deliver what it still has: before a check that
// nothing (more) came, or so that late events of one step miss the next.
void settle() {
    test::settleEvents();
}

class GlobalShortcutsTest : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("MORLANE_TEST_DESKTOP"))
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        terminal_.start(QStringLiteral("xterm"),
                        {QStringLiteral("-class"), QStringLiteral("HotKeyTerm")});
        ASSERT_TRUE(terminal_.waitForStarted(10000));
        ASSERT_TRUE(focusTerminal());
        shortcuts_ = std::make_unique<GlobalShortcuts>(settings_);
        ASSERT_TRUE(shortcuts_->isAvailable());
    }
    void TearDown() override {
        shortcuts_.reset();
        if (terminal_.state() != QProcess::NotRunning) {
            terminal_.kill();
            terminal_.waitForFinished(5000);
        }
    }

    void add(const char* name, const char* keys, int* counter) {
        shortcuts_->registerShortcut(QString::fromUtf8(name),
                                     QKeySequence::fromString(QString::fromUtf8(keys)),
                                     [counter] { ++*counter; });
    }

    InMemoryDefaults settings_;
    QProcess terminal_;
    std::unique_ptr<GlobalShortcuts> shortcuts_;
};

struct KeyCase {
    const char* name;
    std::function<void()> before;  // changes the keyboard's state first
    const char* typed;
    std::function<void()> after;
};

TEST_F(GlobalShortcutsTest, TheToggleKeysReachUsWhateverTheLockKeysAndLayout) {
    int toggles = 0;
    int newTabs = 0;
    add("toggleShowPanel", "Ctrl+Alt+Space", &toggles);
    add("newTab", "Meta+Shift+N", &newTabs);
    auto key = [](const char* k) {
        return [k] { xdotool({QStringLiteral("key"), QString::fromUtf8(k)}); };
    };
    auto layout = [](QStringList args) {
        return [args] { run(QStringLiteral("setxkbmap"), args); };
    };
    const KeyCase cases[] = {
        {"plain", [] {}, "ctrl+alt+space", [] {}},
        {"NumLock on", key("Num_Lock"), "ctrl+alt+space", key("Num_Lock")},
        {"CapsLock on", key("Caps_Lock"), "ctrl+alt+space", key("Caps_Lock")},
        {"both locks on",
         [] {
             xdotool(
                 {QStringLiteral("key"), QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")});
         },
         "ctrl+alt+space",
         [] {
             xdotool(
                 {QStringLiteral("key"), QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        settle();
        const int before = toggles;
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromUtf8(c.typed)}));
        EXPECT_TRUE(test::runEventsUntil([&] { return toggles == before + 1; }));
        c.after();
        settle();
        EXPECT_EQ(toggles, before + 1);
    }
    // Under another layout the N key sits elsewhere: the grab follows it.
    layout({QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"),
            QStringLiteral("dvorak")})();
    settle();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+n")}));
    EXPECT_TRUE(test::runEventsUntil([&] { return newTabs == 1; }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}));
    EXPECT_TRUE(test::runEventsUntil([&] { return toggles == 5; }));
    layout({QStringLiteral("-layout"), QStringLiteral("us")})();
    settle();
    EXPECT_EQ(newTabs, 1);
}

TEST_F(GlobalShortcutsTest, AKeyHeldDownActsOnce) {
    int toggles = 0;
    add("toggleShowPanel", "Ctrl+Alt+Space", &toggles);
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+space")}));
    // What auto-repeat sends while the key stays down.
    for (int i = 0; i < 3; ++i) xdotool({QStringLiteral("keydown"), QStringLiteral("space")});
    settle();
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("space"), QStringLiteral("alt"),
                         QStringLiteral("ctrl")}));
    settle();
    EXPECT_EQ(toggles, 1);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}));
    EXPECT_TRUE(test::runEventsUntil([&] { return toggles == 2; }));
}

// With a window of ours focused the grab reports there, not to the root:
// the key acts there too (and does not also type into the field), and a
// key released there after it was pressed elsewhere (the panel it called up
// took the focus) is no longer held.
TEST_F(GlobalShortcutsTest, KeysActAndEndOverOurOwnFocusedWindow) {
    int toggles = 0;
    add("toggleShowPanel", "Ctrl+Alt+Space", &toggles);
    QLineEdit field;
    field.setObjectName(QStringLiteral("ourField"));
    field.setGeometry(300, 300, 200, 30);
    field.show();
    const QString ours = QString::number(field.winId());
    auto focusOurs = [&] {
        ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), ours}));
        ASSERT_TRUE(test::runEventsUntil([&] { return field.hasFocus(); }));
    };
    focusOurs();
    for (int expected : {1, 2}) {
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}));
        EXPECT_TRUE(test::runEventsUntil([&] { return toggles == expected; })) << expected;
    }
    settle();
    EXPECT_EQ(field.text(), QString());

    // Pressed over the terminal, released over our window.
    ASSERT_TRUE(focusTerminal());
    settle();
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+space")}));
    EXPECT_TRUE(test::runEventsUntil([&] { return toggles == 3; }));
    focusOurs();
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("space"), QStringLiteral("alt"),
                         QStringLiteral("ctrl")}));
    settle();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}));
    EXPECT_TRUE(test::runEventsUntil([&] { return toggles == 4; })) << "the key stayed held";
}

TEST_F(GlobalShortcutsTest, KeysHeldByAnotherProgramAreReportedAndTheOthersWork) {
    test::OtherClientGrab other('k', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    ASSERT_TRUE(other.grabbed());
    QSignalSpy refused(shortcuts_.get(), &GlobalShortcuts::grabRefused);
    int taken = 0;
    int menu = 0;
    int toggles = 0;
    add("switchNextTab", "Ctrl+Alt+K", &taken);
    add("switchPreviousTab", "Alt+Space", &menu);  // the window manager's window menu
    add("toggleShowPanel", "Ctrl+Alt+Space", &toggles);
    ASSERT_EQ(refused.count(), 2);
    EXPECT_EQ(refused.at(0).at(0).toString(), QStringLiteral("switchNextTab"));
    EXPECT_EQ(refused.at(0).at(1).value<QKeySequence>(),
              QKeySequence::fromString(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_EQ(refused.at(1).at(0).toString(), QStringLiteral("switchPreviousTab"));
    EXPECT_FALSE(shortcuts_->isActive(QStringLiteral("switchNextTab")));
    EXPECT_FALSE(shortcuts_->isActive(QStringLiteral("switchPreviousTab")));
    EXPECT_TRUE(shortcuts_->isActive(QStringLiteral("toggleShowPanel")));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}));
    EXPECT_TRUE(test::runEventsUntil([&] { return toggles == 1; }));
    EXPECT_EQ(taken, 0);
}

TEST_F(GlobalShortcutsTest, AChangeGrabsTheNewKeysFirstAndARefusalKeepsTheOld) {
    int toggles = 0;
    add("toggleShowPanel", "Ctrl+Alt+Space", &toggles);
    const QString name = QStringLiteral("toggleShowPanel");
    {
        test::OtherClientGrab other('k', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
        EXPECT_EQ(
            shortcuts_->setShortcut(name, QKeySequence::fromString(QStringLiteral("Ctrl+Alt+K"))),
            GlobalShortcuts::Change::refused);
    }
    EXPECT_EQ(shortcuts_->shortcut(name),
              QKeySequence::fromString(QStringLiteral("Ctrl+Alt+Space")));
    EXPECT_EQ(settings_.get(GlobalShortcuts::settingsKey(name)), "");
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}));
    EXPECT_TRUE(test::runEventsUntil([&] { return toggles == 1; }));

    ASSERT_EQ(shortcuts_->setShortcut(name, QKeySequence::fromString(QStringLiteral("Ctrl+Alt+K"))),
              GlobalShortcuts::Change::changed);
    EXPECT_EQ(settings_.get(GlobalShortcuts::settingsKey(name)), "Ctrl+Alt+K");
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}));
    settle();
    EXPECT_EQ(toggles, 1);  // the old keys are let go
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    EXPECT_TRUE(test::runEventsUntil([&] { return toggles == 2; }));

    // The choice is kept for the next start.
    shortcuts_ = std::make_unique<GlobalShortcuts>(settings_);
    add("toggleShowPanel", "Ctrl+Alt+Space", &toggles);
    EXPECT_EQ(shortcuts_->shortcut(name), QKeySequence::fromString(QStringLiteral("Ctrl+Alt+K")));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    EXPECT_TRUE(test::runEventsUntil([&] { return toggles == 3; }));

    // None at all, then back to the default.
    EXPECT_EQ(shortcuts_->setShortcut(name, QKeySequence()), GlobalShortcuts::Change::changed);
    EXPECT_FALSE(shortcuts_->isActive(name));
    EXPECT_EQ(shortcuts_->resetShortcut(name), GlobalShortcuts::Change::changed);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}));
    EXPECT_TRUE(test::runEventsUntil([&] { return toggles == 4; }));
}

// The server tells every client of a layout change, and also each time
// another keyboard (or a tool typing through XTEST) starts typing, with
// nothing changed. Letting the keys go and grabbing them again for that
// opened a moment in which a hot key typed went to the focused window, or
// another program took the keys for good.
TEST_F(GlobalShortcutsTest, ALayoutNotificationThatChangesNothingNeverLetsTheKeysGo) {
    int toggles = 0;
    add("toggleShowPanel", "Ctrl+Alt+Space", &toggles);
    QSignalSpy refused(shortcuts_.get(), &GlobalShortcuts::grabRefused);
    std::atomic<bool> stop = false;
    std::atomic<bool> taken = false;
    std::thread other([&] {
        while (!stop && !taken) {
            test::OtherClientGrab attempt(' ', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
            taken = attempt.grabbed();
        }
    });
    for (int i = 0; i < 15 && !taken; ++i) {
        ASSERT_TRUE(
            run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")}));
        const QDeadlineTimer deadline(100);
        while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    stop = true;
    other.join();
    EXPECT_FALSE(taken) << "another program took the keys in the gap";
    EXPECT_EQ(refused.count(), 0);
    EXPECT_TRUE(shortcuts_->isActive(QStringLiteral("toggleShowPanel")));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}));
    EXPECT_TRUE(test::runEventsUntil([&] { return toggles == 1; }));
}

}  // namespace
}  // namespace morlane
