/*
 * Shows the key panes when the keyring cannot be reached, and checks that a failed save has no
 * side effects. SetUp points the process at a bus that does not exist before the store is loaded,
 * and counts account notifications. The test then goes from the standing note in each pane to a
 * Save whose error has to appear in the toast, while the notification count and the stored values
 * stay untouched.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "engine/ChatError.h"
#include "engine/Notifications.h"
#include "foundation/LocalizedText.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/KeychainSecretStore.h"
#include "platform/qt/QtScheduler.h"
#include "shell/settings/AccountSettingsViewController.h"
#include "shell/settings/SettingAzureAPIKeyView.h"
#include "shell/settings/SettingOpenAPIKeyView.h"
#include "tests/platform/qt/KeychainSupport.h"
#include "tests/shell/SettingsTestSupport.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane {
namespace {

// A desktop without a secret service: the session bus cannot be reached.
// Its own program, so the keychain library meets the dead bus first.
class KeyPanesOfflineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This has to come before load, the first call that makes the store look for the secret
        // service.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/morlane-test-bus");
        bool done = false;
        secrets.load({"OpenAIKey", "AiSource_v2"}, [&] { done = true; });
        // Loading reports completion even though the bus is out of reach; the reason is then held
        // in unavailableReason.
        ASSERT_TRUE(test::runEventsUntil([&] { return done; }));
        observer = notifications.observe(Notifications::accountSettingChanges, [this] { ++posts; });
    }
    void TearDown() override {
        toast.dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QtScheduler scheduler;
    NotificationCenter notifications{scheduler};
    Toast toast{scheduler, toastWording};
    KeychainSecretStore secrets{[](const KeychainSecretStore::Failure&) {}};
    Cancellable observer;
    int posts = 0;
};

TEST_F(KeyPanesOfflineTest, ThePanesSayWhatToStartAndSaveReportsTheFailure) {
    ASSERT_TRUE(secrets.unavailableReason().has_value());
    const KeyPaneServices services{secrets, notifications, toast};
    auto* openAI = new SettingOpenAPIKeyView(services);
    auto* azure = new SettingAzureAPIKeyView(services);
    AccountSettingsViewController account(
        {{openAI, QStringLiteral("OpenAI")}, {azure, QStringLiteral("Azure")}});
    account.resize(620, 520);
    account.show();

    // The casts give the list one element type, which the loop needs to deduce it from two
    // different pane classes.
    for (QWidget* pane : {static_cast<QWidget*>(openAI), static_cast<QWidget*>(azure)}) {
        auto* note = pane->findChild<QLabel*>(QStringLiteral("secretServiceNote"));
        ASSERT_NE(note, nullptr);
        // Asks whether the note would show if its pane did. A plain isVisible would also depend on
        // the windows and tabs around the pane.
        EXPECT_TRUE(note->isVisibleTo(pane));
        EXPECT_TRUE(note->text().startsWith(
            QString::fromStdString(LocalizedText::secretServiceUnavailable.value())));
    }
    test::saveScreenshot(account, QStringLiteral("settings-no-secret-service-light"));
    {
        // The palette holds for this block alone, so the light window is back in its own colours
        // for the later screenshot.
        test::ScopedApplicationPalette dark(test::darkPalette());
        AccountSettingsViewController darkAccount(
            {{new SettingOpenAPIKeyView(services), QStringLiteral("OpenAI")}});
        darkAccount.resize(620, 520);
        darkAccount.show();
        test::saveScreenshot(darkAccount, QStringLiteral("settings-no-secret-service-dark"));
    }

    openAI->findChild<QLineEdit*>(QStringLiteral("apiKeyField"))->setText(QStringLiteral("sk-1"));
    auto* save = openAI->findChild<QPushButton*>(QStringLiteral("saveButton"));
    // The click runs its handler at once, while the answer needs the event loop, so the disabled
    // button can be seen on the next line without a race.
    save->click();
    // Save waits for the keychain's answer.
    EXPECT_FALSE(save->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return save->isEnabled(); }));
    const std::string title = test::toastTitle(toast);
    EXPECT_TRUE(title.starts_with(LocalizedText::keychainWriteFailed.value())) << title;
    // The title has to go on after the fixed message by at least two characters, so a bare message
    // with one separator is not enough: a message of 20 characters needs a title of 22 or more.
    EXPECT_GT(title.size(), LocalizedText::keychainWriteFailed.value().size() + 1);
    // Nothing is to be posted: a while for a wrong post to show.
    QTest::qWait(500);
    EXPECT_EQ(posts, 0);
    // Nothing reached the keychain; the back end is not switched either.
    EXPECT_EQ(secrets.text("AiSource_v2"), std::nullopt);
    // The store in memory must not keep the key either, or the program would go on with a value
    // that was never saved.
    EXPECT_EQ(secrets.text("OpenAIKey"), std::nullopt);
    test::saveScreenshot(account, QStringLiteral("settings-no-secret-service-save-error"));
}

}  // namespace
}  // namespace morlane
