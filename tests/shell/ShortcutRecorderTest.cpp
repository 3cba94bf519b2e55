#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "engine/ChatError.h"
#include "foundation/HotKeyTexts.h"
#include "foundation/LocalizedText.h"
#include "platform/InMemoryDefaults.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/GlobalShortcuts.h"
#include "shell/HotKeyFactory.h"
#include "shell/core/LaunchAtLogin.h"
#include "shell/settings/GeneralSettingsViewController.h"
#include "shell/settings/ShortcutRecorder.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/OtherClientGrab.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/LocalizedQString.h"
#include "ui-kit/toast/Toast.h"

// The general pane's hot-key recorders over the real global shortcuts on the
// test desktop: keys typed into a recorder become the shortcut, and the bus
// hears them when typed anywhere (xdotool); keys another program holds are
// refused while the old ones go on working.
namespace morlane {
namespace {

QKeySequence keys(const char* portable) {
    return QKeySequence::fromString(QString::fromLatin1(portable), QKeySequence::PortableText);
}

// Public: the table's steps act on the fixture.
class ShortcutRecorderTest : public testing::Test {
public:
    void SetUp() override {
        if (!test::onTestDesktop()) GTEST_SKIP() << "needs the test desktop (X11 grabs, xdotool)";
    }

    void build() {
        shortcuts = std::make_unique<GlobalShortcuts>(settings);
        factory = std::make_unique<HotKeyFactory>(bus, *shortcuts, toaster);
        factory->registerHotKeys();
        pane =
            std::make_unique<GeneralSettingsViewController>(GeneralSettingsViewController::Services{
                settings, notifications, scheduler, launch, toast, shortcuts.get()});
        pane->resize(560, pane->sizeHint().height());
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }

    void TearDown() override {
        toast.dismiss();
        pane.reset();
        factory.reset();
        shortcuts.reset();
    }

    QPushButton* field(const char* name) {
        return pane->findChild<QPushButton*>(QString::fromLatin1(name) +
                                             QStringLiteral("Recorder"));
    }
    ShortcutRecorder* recorder(const char* name) {
        return pane->recorder(QString::fromLatin1(name));
    }
    // Clicks the recorder and types the keys into it, as the user does.
    void record(const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        field(name)->click();
        EXPECT_TRUE(recorder(name)->isRecording());
        EXPECT_EQ(field(name)->text(), text(HotKeyTexts::recordingShortcut));
        QTest::keyClick(field(name), key, modifiers);
    }
    // Types the keys anywhere on the desktop and returns what the bus heard
    // within 1.5 s; keys that are to reach nobody get that long to show up.
    std::vector<HotKeyAction> typeAnywhere(const char* xdotoolKeys) {
        heard.clear();
        test::runTool(QStringLiteral("xdotool"),
                      {QStringLiteral("key"), QString::fromLatin1(xdotoolKeys)});
        if (!test::runEventsUntil([&] { return !heard.empty(); }, 1500)) return {};
        return heard;
    }

    InMemoryDefaults settings;
    test::ManualScheduler scheduler;
    NotificationCenter notifications{scheduler};
    Toast toast{scheduler, toastWording};
    test::TempDir temp;
    LaunchAtLogin launch{temp / "autostart", "/usr/bin/morlane"};
    HotKeyBus bus{scheduler};
    test::RecordingToaster toaster;
    std::vector<HotKeyAction> heard;
    HotKeySubscription listener{bus, [this](HotKeyAction a) { heard.push_back(a); }};
    std::unique_ptr<GlobalShortcuts> shortcuts;
    std::unique_ptr<HotKeyFactory> factory;
    std::unique_ptr<GeneralSettingsViewController> pane;
};

TEST_F(ShortcutRecorderTest, RecordedKeysBecomeTheShortcutAndRefusedOnesChangeNothing) {
    build();
    struct Step {
        const char* what;
        const char* name;
        std::function<void(ShortcutRecorderTest&)> act;
        const char* keys;    // the shortcut's keys afterwards
        const char* shown;   // what the recorder shows of them
        const char* stored;  // the settings value afterwards
        QString status;      // the status line afterwards
    };
    using T = ShortcutRecorderTest;
    const Step steps[] = {
        {"new keys",
         "toggleShowPanel",
         [](T& t) {
             t.record("toggleShowPanel", Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
         },
         "Ctrl+Alt+K",
         "Ctrl+Alt+K",
         "Ctrl+Alt+K",
         {}},
        {"a key without Ctrl, Alt or Super", "switchNextTab",
         [](T& t) { t.record("switchNextTab", Qt::Key_K, Qt::ShiftModifier); }, "Meta+]", "Super+]",
         "", text(HotKeyTexts::shortcutNeedsModifier)},
        {"keys of another row", "switchNextTab",
         [](T& t) { t.record("switchNextTab", Qt::Key_K, Qt::ControlModifier | Qt::AltModifier); },
         "Meta+]", "Super+]", "",
         text(HotKeyTexts::shortcutTaken) + QStringLiteral(" \u201cOpen Morlane\u201d")},
        {"Esc leaves the keys",
         "newTab",
         [](T& t) { t.record("newTab", Qt::Key_Escape, Qt::NoModifier); },
         "Meta+Shift+N",
         "Super+Shift+N",
         "",
         {}},
        {"Backspace clears them",
         "newTab",
         [](T& t) { t.record("newTab", Qt::Key_Backspace, Qt::NoModifier); },
         "",
         "None",
         "none",
         {}},
        {"reset brings the default back",
         "newTab",
         [](T& t) { t.pane->findChild<QToolButton*>(QStringLiteral("newTabReset"))->click(); },
         "Meta+Shift+N",
         "Super+Shift+N",
         "",
         {}},
        {"clear takes the keys away",
         "switchPreviousTab",
         [](T& t) {
             t.pane->findChild<QToolButton*>(QStringLiteral("switchPreviousTabClear"))->click();
         },
         "",
         "None",
         "none",
         {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(*this);
        const QString name = QString::fromLatin1(step.name);
        EXPECT_FALSE(recorder(step.name)->isRecording());
        EXPECT_EQ(shortcuts->shortcut(name), keys(step.keys));
        EXPECT_EQ(field(step.name)->text(), QString::fromLatin1(step.shown));
        EXPECT_EQ(settings.get(GlobalShortcuts::settingsKey(name)), step.stored);
        EXPECT_EQ(recorder(step.name)->statusText(), step.status);
    }
    // What the keys do now, typed while the pane, one of our own windows,
    // has the focus: the new keys act, the old ones and the cleared ones
    // are let go.
    pane->activateWindow();
    ASSERT_TRUE(test::runEventsUntil([&] { return pane->isActiveWindow(); }, 5000));
    // No button has the keyboard: Space would press it.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    EXPECT_EQ(typeAnywhere("ctrl+alt+k"), std::vector{HotKeyAction::togglePanel});
    EXPECT_EQ(typeAnywhere("ctrl+alt+space"), std::vector<HotKeyAction>{});
    EXPECT_EQ(typeAnywhere("super+bracketleft"), std::vector<HotKeyAction>{});
    EXPECT_EQ(typeAnywhere("super+shift+n"), std::vector{HotKeyAction::newPage});
}

TEST_F(ShortcutRecorderTest, KeysAnotherProgramHoldsAreRefusedAndTheOldOnesStillWork) {
    // "j" with Control and Alt (Mod1 on the test desktop's keyboard).
    test::OtherClientGrab other('j', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    ASSERT_TRUE(other.grabbed());
    build();
    record("toggleShowPanel", Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(shortcuts->shortcut(QStringLiteral("toggleShowPanel")), keys("Ctrl+Alt+Space"));
    EXPECT_EQ(settings.get(GlobalShortcuts::settingsKey(QStringLiteral("toggleShowPanel"))), "");
    const QString said = recorder("toggleShowPanel")->statusText();
    EXPECT_EQ(said, text(HotKeyTexts::shortcutHeldElsewhere) + QStringLiteral(" Ctrl+Alt+J. ") +
                        text(HotKeyTexts::shortcutStillInUse) + QStringLiteral(" Ctrl+Alt+Space"));
    EXPECT_EQ(typeAnywhere("ctrl+alt+space"), std::vector{HotKeyAction::togglePanel});

    for (const auto& [scheme, palette] :
         {std::pair{"light", test::lightPalette()}, std::pair{"dark", test::darkPalette()}}) {
        test::ScopedApplicationPalette applied(palette);
        const QColor window = palette.color(QPalette::Window);
        ASSERT_TRUE(test::runEventsUntil(
            [&] { return pane->palette().color(QPalette::Window) == window; }));
        test::saveScreenshot(*pane, QStringLiteral("settings-general-hotkey-refused-") +
                                        QString::fromLatin1(scheme));
    }
}

TEST_F(ShortcutRecorderTest, APaneOpenedWhileAnotherProgramHoldsTheKeysSaysSo) {
    // The user once chose keys that another program has taken since.
    settings.set(GlobalShortcuts::settingsKey(QStringLiteral("switchNextTab")),
                 std::string("Ctrl+Alt+J"));
    test::OtherClientGrab other('j', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    ASSERT_TRUE(other.grabbed());
    build();
    EXPECT_EQ(recorder("switchNextTab")->statusText(), text(HotKeyTexts::shortcutNotGrabbed));
    EXPECT_EQ(recorder("toggleShowPanel")->statusText(), QString());
    // Recording the same keys again is still refused, and nothing works
    // in their place.
    record("switchNextTab", Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(recorder("switchNextTab")->statusText(),
              text(HotKeyTexts::shortcutHeldElsewhere) + QStringLiteral(" Ctrl+Alt+J. ") +
                  text(HotKeyTexts::shortcutStillInUse) + QLatin1Char(' ') +
                  text(LocalizedText::none));
    // Other keys work at once.
    record("switchNextTab", Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(recorder("switchNextTab")->statusText(), QString());
    EXPECT_EQ(typeAnywhere("ctrl+alt+l"), std::vector{HotKeyAction::nextPage});
}

TEST_F(ShortcutRecorderTest, OurOwnKeysTypedIntoARecorderAreRecordedRatherThanActing) {
    build();
    pane->activateWindow();
    ASSERT_TRUE(test::runEventsUntil([&] { return pane->isActiveWindow(); }, 5000));
    struct Step {
        const char* name;
        const char* typed;  // by xdotool, into the focused recorder
        QString status;
    };
    const Step steps[] = {
        // Another row's keys: refused as that row's, and the panel stays.
        {"newTab", "ctrl+alt+space",
         text(HotKeyTexts::shortcutTaken) + QStringLiteral(" \u201cOpen Morlane\u201d")},
        // The row's own keys again: kept, nothing said.
        {"toggleShowPanel", "ctrl+alt+space", {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        field(step.name)->click();
        ASSERT_TRUE(test::runEventsUntil([&] { return field(step.name)->hasFocus(); }, 5000));
        EXPECT_EQ(typeAnywhere(step.typed), std::vector<HotKeyAction>{});
        ASSERT_TRUE(
            test::runEventsUntil([&] { return !recorder(step.name)->isRecording(); }, 5000));
        EXPECT_EQ(recorder(step.name)->statusText(), step.status);
    }
    EXPECT_EQ(shortcuts->shortcut(QStringLiteral("newTab")), keys("Meta+Shift+N"));
    // Done recording, the keys act again.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    EXPECT_EQ(typeAnywhere("ctrl+alt+space"), std::vector{HotKeyAction::togglePanel});
    EXPECT_EQ(typeAnywhere("super+shift+n"), std::vector{HotKeyAction::newPage});
}

}  // namespace
}  // namespace morlane
