/*
 * Drives the general settings pane through its own widgets, found by object name, and checks what
 * ends up on screen, in the stored settings and in the posted notifications. Most tests call
 * build(), act on a widget and then read the results. What a new pane has to pick up, such as a
 * stored corner or a replaced launch object, is put in place before the pane is made. Delays are
 * passed by advancing the scheduler by hand, so the order and size of those steps are part of what
 * a test proves.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTextDocumentFragment>

#include "engine/ChatDefaultsKeys.h"
#include "engine/Notifications.h"
#include "foundation/HotKeyTexts.h"
#include "shell/core/SettingsNotifications.h"
#include "shell/core/ShellDefaultsKeys.h"
#include "shell/settings/ShortcutRecorder.h"
#include "tests/shell/SettingsWindowFixture.h"
#include "tests/support/UnwritableFolder.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane {
namespace {

class GeneralPaneTest : public test::SettingsWindowFixture {
protected:
    void SetUp() override {
        // This handler takes no value and reads the store instead. A post sent before the new
        // corner was written would therefore record the old one and fail the comparison.
        cornerObserver = notifications.observe(
            SettingsNotifications::hotCornerSettingChanges,
            [this] { cornerPosts.push_back(defaults.get(ShellDefaultsKeys::hotCorner())); });
        fontObserver =
            notifications.observe(Notifications::fontSizeSettingChanges,
                                  [this](const std::int64_t& size) { fontPosts.push_back(size); });
    }

    // Searches the current window at any depth. A missing widget is reported by name, but null is
    // still returned, because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    template <class T>
    T* child(const char* name) {
        auto* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    Cancellable cornerObserver, fontObserver;
    std::vector<std::int64_t> cornerPosts;
    std::vector<std::int64_t> fontPosts;
};

TEST_F(GeneralPaneTest, AFreshStoreShowsThirteenAndNone) {
    build();
    EXPECT_EQ(child<QSlider>("fontSlider")->value(), 13);
    EXPECT_EQ(child<QLabel>("fontSizeLabel")->text(), QStringLiteral("13"));
    EXPECT_EQ(child<QComboBox>("hotCornerButton")->currentText(), QStringLiteral("None"));
    EXPECT_FALSE(child<QCheckBox>("launchCheckButton")->isChecked());
    EXPECT_EQ(child<QLabel>("hotCornerLabel")->toolTip().toStdString(),
              LocalizedText::hotCornerTips.value());
}

TEST_F(GeneralPaneTest, StoredCornersShowTheirItemAndUnknownOnesShowNone) {
    // 0 to 4 are the places in the list. 7 lies above that range and -2 below it, and both must
    // fall back to "None".
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "None"}, {1, "Top left"}, {4, "Bottom right"}, {7, "None"}, {-2, "None"}};
    for (const auto& [stored, shown] : cases) {
        defaults.set(ShellDefaultsKeys::hotCorner(), stored);
        // Built again for each case, after the store is set, so this tests what a new pane reads
        // and not how an open one reacts.
        build();
        EXPECT_EQ(child<QComboBox>("hotCornerButton")->currentText(), QString::fromLatin1(shown))
            << stored;
    }
}

TEST_F(GeneralPaneTest, EachChosenCornerIsStoredAndPostedTheSameOneAgainToo) {
    build();
    auto* corners = child<QComboBox>("hotCornerButton");
    ASSERT_EQ(corners->count(), 5);
    // The repeated 4 must be posted twice, and 0 goes back to "None". Ending on 3 lets the stored
    // value be told apart from the earlier choices.
    const int choices[] = {2, 4, 4, 0, 3};
    for (const int index : choices) {
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits
        // it itself. On the second 4 the index does not change and activated is the only signal.
        corners->setCurrentIndex(index);
        emit corners->activated(index);
    }
    EXPECT_EQ(cornerPosts, (std::vector<std::int64_t>{2, 4, 4, 0, 3}));
    EXPECT_EQ(defaults.get(ShellDefaultsKeys::hotCorner()), 3);
}

TEST_F(GeneralPaneTest, TheFontSizeIsStoredOnceASecondAfterTheSliderRests) {
    build();
    window->show();
    auto* slider = child<QSlider>("fontSlider");
    // The moves come at 0, 0.3 and 0.6 s, and the loop ends at 0.9 s. Each move must restart the
    // wait: one counted from the first move would end at 1.0 s and post too early. The label
    // follows at once.
    for (const int size : {14, 15, 16}) {
        slider->setValue(size);
        EXPECT_EQ(child<QLabel>("fontSizeLabel")->text(), QString::number(size));
        scheduler.advance(0.3);
    }
    // Closing the window does not lose the last size.
    // The last movement was 0.3 s ago; its second ends 0.7 s from now.
    window->close();
    // This reaches 1.5 s, just short of the end at 1.6 s. The next step reaches 1.7 s and passes
    // it.
    scheduler.advance(0.6);
    EXPECT_TRUE(fontPosts.empty());
    scheduler.advance(0.2);
    EXPECT_EQ(fontPosts, (std::vector<std::int64_t>{16}));
    EXPECT_EQ(defaults.get(ChatDefaultsKeys::fontSize()), 16);
    // A save left over from 14 or 15 would show up here as a second post.
    scheduler.advance(5);
    EXPECT_EQ(fontPosts.size(), 1u);
}

TEST_F(GeneralPaneTest, TheLaunchBoxWritesAndRemovesTheAutostartEntry) {
    build();
    auto* box = child<QCheckBox>("launchCheckButton");
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(launch.isEnabled());
    EXPECT_TRUE(std::filesystem::exists(temp / "autostart" / "morlane.desktop"));
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(std::filesystem::exists(temp / "autostart" / "morlane.desktop"));
    // Made again, the pane reads the entry's state.
    launch.setEnabled(true);
    build();
    EXPECT_TRUE(child<QCheckBox>("launchCheckButton")->isChecked());
}

TEST_F(GeneralPaneTest, AFailedWriteShowsTheErrorAndPutsTheBoxBack) {
    const auto folder = test::unwritableFolder(temp);
    // Without such a folder the write cannot be made to fail, so the test is skipped instead of
    // passing without proof.
    if (!folder) GTEST_SKIP() << "no unwritable folder on this machine";
    launch = LaunchAtLogin(*folder / "autostart", "/usr/bin/morlane");
    build();
    window->resize(520, 300);
    window->show();
    auto* box = child<QCheckBox>("launchCheckButton");
    box->click();
    // The click itself ticks the box, so finding it clear means the pane put it back after the
    // failed write.
    EXPECT_FALSE(box->isChecked());
    const std::string title = test::toastTitle(toast);
    // Only the beginning is compared, so the title may go on with further text.
    EXPECT_TRUE(title.starts_with(LocalizedText::launchAtLoginFailed.value())) << title;
    scheduler.runPending();
    scheduler.advance(0.6);
    EXPECT_TRUE(test::waitUntil([&] { return test::toastIsIn(toast); }));
    test::saveScreenshot(*window, QStringLiteral("settings-general-launch-error"));
}

TEST_F(GeneralPaneTest, TheFourShortcutRowsFollowTheLaunchRowWithTheirKeys) {
    build();
    struct Row {
        const char* label;
        const char* container;
        const LocalizedText& caption;
        const char* shown;  // the logo key by its Linux name
    };
    // The order matters: the loop expects these entries at form rows 1 to 4, which leaves row 5
    // for the note.
    const Row rows[] = {
        {"shortcutLabel", "shortcutContainerView", LocalizedText::openMorlane, "Ctrl+Alt+Space"},
        {"nextTabLabel", "nextTabContainer", LocalizedText::nextTab, "Super+]"},
        {"previousTabLabel", "previousTabContainer", LocalizedText::previousTab, "Super+["},
        {"newTabLabel", "newTabContainer", LocalizedText::newTab, "Super+Shift+N"},
    };
    QFormLayout* form = general->form();
    int formRow = 1;  // below the launch row
    for (const auto& row : rows) {
        SCOPED_TRACE(row.container);
        auto* label = child<QLabel>(row.label);
        auto* container = child<QWidget>(row.container);
        ASSERT_TRUE(label && container);
        EXPECT_EQ(label->text().toStdString(), row.caption.value());
        EXPECT_EQ(form->itemAt(formRow, QFormLayout::LabelRole)->widget(), label);
        EXPECT_EQ(form->itemAt(formRow, QFormLayout::FieldRole)->widget(), container);
        // Searched inside the container, so a button from another row cannot satisfy the check.
        auto* field = container->findChild<QPushButton*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QString::fromLatin1(row.shown));
        ++formRow;
    }
    // Offscreen nothing can be grabbed: one note says so, under the rows,
    // with the command a desktop shortcut can run instead.
    auto* note = child<QLabel>("shortcutNote");
    EXPECT_EQ(form->itemAt(formRow, QFormLayout::FieldRole)->widget(), note);
    // The note is rich text. Tags are dropped and runs of white space folded before the wording is
    // compared; the code markup is then checked on the raw text.
    EXPECT_EQ(
        QTextDocumentFragment::fromHtml(note->text()).toPlainText().simplified().toStdString(),
        HotKeyTexts::shortcutsUseCommand.value());
    EXPECT_TRUE(note->text().contains(QStringLiteral("<code>morlane --toggle-panel</code>")));
}

TEST_F(GeneralPaneTest, WithoutAnyGrabARecordedChoiceIsStillKeptForLater) {
    build();
    auto* field = child<QPushButton>("newTabRecorder");
    // The click starts the recording, and the key press that follows is what gets recorded.
    field->click();
    QTest::keyClick(field, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(defaults.get(GlobalShortcuts::settingsKey(QStringLiteral("newTab"))), "Ctrl+Alt+T");
    EXPECT_EQ(
        field->text(),
        QKeySequence::fromString(QStringLiteral("Ctrl+Alt+T")).toString(QKeySequence::NativeText));
    EXPECT_EQ(general->recorder(QStringLiteral("newTab"))->statusText(), QString());
    // Refusals do not wait for a session that can grab.
    field->click();
    // F5 comes without a modifier and is refused with a message, and the shortcut stored before
    // must survive.
    QTest::keyClick(field, Qt::Key_F5);
    EXPECT_EQ(general->recorder(QStringLiteral("newTab"))->statusText().toStdString(),
              HotKeyTexts::shortcutNeedsModifier.value());
    EXPECT_EQ(defaults.get(GlobalShortcuts::settingsKey(QStringLiteral("newTab"))), "Ctrl+Alt+T");
}

TEST_F(GeneralPaneTest, OnAWaylandSessionTheHotCornerIsShownUnavailableWithTheReason) {
    // X11 goes first so that the window left after the loop, used for the screenshot, is the
    // Wayland one.
    for (const bool wayland : {false, true}) {
        SCOPED_TRACE(wayland ? "Wayland" : "X11");
        window.reset();
        // Made by hand instead of through build(), to pass the wayland flag.
        general = new GeneralSettingsViewController(
            {defaults, notifications, scheduler, launch, toast, nullptr, wayland});
        window = std::make_unique<SettingsWindow>(std::vector<SettingsPane*>{general});
        auto* corners = child<QComboBox>("hotCornerButton");
        EXPECT_EQ(corners->isEnabled(), !wayland);
        // Not looked up with child(), which would report a failure on X11, where a missing note is
        // the right result.
        auto* note = window->findChild<QLabel*>(QStringLiteral("hotCornerNote"));
        EXPECT_EQ(note != nullptr, wayland);
        if (note) {
            EXPECT_EQ(note->text().toStdString(), HotKeyTexts::hotCornerUnavailable.value());
            EXPECT_EQ(corners->toolTip().toStdString(), HotKeyTexts::hotCornerUnavailable.value());
        }
    }
    window->show(QStringLiteral("general"));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    test::saveScreenshot(*window, QStringLiteral("settings-general-wayland-corner"));
}

}  // namespace
}  // namespace morlane
