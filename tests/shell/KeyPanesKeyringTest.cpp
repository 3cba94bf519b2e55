/*
 * Drives the OpenAI and Azure key panes through their own widgets and compares what a save leaves
 * behind with a table of inputs. Fields are filled by object name and Save is clicked. The outcome
 * is then read from the toast, from a second store freshly loaded from the keyring, and from the
 * strings the notification observer put together. Keyring items outlive a pane, so the table tests
 * put the items back to a known value before each row, and TearDown removes them.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "engine/AzureOpenAISetting.h"
#include "engine/ChatError.h"
#include "engine/Notifications.h"
#include "foundation/LocalizedText.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/KeychainSecretStore.h"
#include "platform/qt/QtScheduler.h"
#include "shell/settings/SettingAzureAPIKeyView.h"
#include "shell/settings/SettingOpenAPIKeyView.h"
#include "tests/platform/qt/KeychainSupport.h"
#include "tests/shell/SettingsTestSupport.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane {
namespace {

// Both the loading and the cleaning up go by this list, so an item that a pane starts to write has
// to be added here, or TearDown leaves it in the keyring.
const std::vector<std::string> itemNames{"OpenAIHost", "OpenAIKey", "AzureSetting", "AiSource_v2"};

// The key panes against the test desktop's real keyring, each program under
// a service of its own.
class KeyPanesKeyringTest : public ::testing::Test {
protected:
    // The process id keeps programs that run at the same time apart: process 4711 gets a name
    // ending in shell-test-4711. Within one process the name stays the same, which is what lets a
    // second store find the items the first one wrote.
    static QString service() {
        return QStringLiteral("com.veldarine.gpt.shell-test-%1")
            .arg(QCoreApplication::applicationPid());
    }

    void SetUp() override {
        if (!test::onTestDesktop())
            GTEST_SKIP() << "needs the test desktop's private keyring: run it through "
                            "scripts/test-desktop.sh (test.sh does)";
        // Skipping above leaves this pointer null, and TearDown runs after a skip as well, so
        // TearDown has to test for the desktop again.
        secrets = loaded();
        ASSERT_EQ(secrets->unavailableReason(), std::nullopt);
        // The items are read at the moment the notification is delivered, so an entry also shows
        // whether the new values were already in place by then. A missing item reads as "-": with
        // a key but no host the entry is "openai sk-first -".
        observer = notifications.observe(Notifications::accountSettingChanges, [this] {
            // What the chat engine reads when it rebuilds.
            seen.push_back(secrets->text("AiSource_v2").value_or("-") + " " +
                           secrets->text("OpenAIKey").value_or("-") + " " +
                           secrets->text("OpenAIHost").value_or("-"));
        });
    }

    void TearDown() override {
        toast.dismiss();
        // Objects given to deleteLater go away when their event is delivered; no event loop runs
        // here, so those events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!test::onTestDesktop()) return;
        for (const auto& name : itemNames) secrets->setData(name, std::nullopt);
        // Removal is asynchronous. Without this wait the program could end with its items still in
        // the keyring.
        EXPECT_TRUE(secrets->waitForWrites(std::chrono::seconds(10)));
    }

    std::unique_ptr<KeychainSecretStore> loaded() {
        // The failure handler does nothing, because the tests judge a write by waitForWrites and
        // by reading the items back.
        auto store = std::make_unique<KeychainSecretStore>(
            [](const KeychainSecretStore::Failure&) {},
            KeychainSecretStore::Options{.service = service(), .keyPrefix = "com.veldarine.gpt."});
        bool done = false;
        store->load(itemNames, [&] { done = true; });
        // The callback sets a local variable, so the events have to run before this function
        // returns. It is an EXPECT because the ASSERT macros need a function that returns void.
        EXPECT_TRUE(test::runEventsUntil([&] { return done; }));
        return store;
    }

    // What the keychain holds, read back as the next start reads it.
    std::optional<std::string> storedText(const std::string& name) { return loaded()->text(name); }

    // Clicks Save and waits for the keychain's answer (Save comes back).
    void save(QWidget& pane) {
        auto* button = pane.findChild<QPushButton*>(QStringLiteral("saveButton"));
        ASSERT_NE(button, nullptr);
        button->click();
        // The pane disables Save while a write is under way, so an enabled button means that the
        // answer has come and the toast and the keyring can be looked at.
        ASSERT_TRUE(test::waitUntil([&] { return button->isEnabled(); }));
    }

    void type(QWidget& pane, const char* field, const std::string& text) {
        auto* edit = pane.findChild<QLineEdit*>(QString::fromLatin1(field));
        ASSERT_NE(edit, nullptr) << field;
        // The text is replaced, not added to: typing sk-second after sk-first leaves sk-second
        // alone in the field.
        edit->setText(QString::fromStdString(text));
    }

    // Declared first and so destroyed last, since the notification center and the toast are both
    // built on it.
    QtScheduler scheduler;
    NotificationCenter notifications{scheduler};
    Toast toast{scheduler, toastWording};
    std::unique_ptr<KeychainSecretStore> secrets;
    Cancellable observer;
    std::vector<std::string> seen;
};

TEST_F(KeyPanesKeyringTest, HostInputsGiveTheStoredItemOrTheMessage) {
    struct Case {
        const char* typed;
        std::optional<std::string> stored;  // the item after an accepted save
        std::string toast;
    };
    // Blanks around a host are cut off, while the capitals and the closing slash of the third row
    // are stored as typed. A host of blanks alone removes the item. The last two rows are refused,
    // and the "kept" they expect is the value seeded below.
    const Case cases[] = {
        {" api.example.test ", "api.example.test", LocalizedText::saveSuccess},
        {"http://[::1]:8080/v1", "http://[::1]:8080/v1", LocalizedText::saveSuccess},
        {"HTTPS://gw.example.test/v1/", "HTTPS://gw.example.test/v1/", LocalizedText::saveSuccess},
        {"   ", std::nullopt, LocalizedText::saveSuccess},
        {"https://gw.example.test/v1?x=1", "kept", LocalizedText::hostQueryRefused},
        {"ftp://gw.example.test", "kept", LocalizedText::hostSchemeRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Seeding both items in each round makes either outcome visible: an accepted save has to
        // replace "kept" and "azure", a refused one has to leave both.
        secrets->setText("OpenAIHost", std::string("kept"));
        secrets->setText("AiSource_v2", std::string("azure"));
        ASSERT_TRUE(secrets->waitForWrites(std::chrono::seconds(10)));
        // Entries from earlier rounds would spoil the count of notifications for this save.
        seen.clear();
        SettingOpenAPIKeyView pane({*secrets, notifications, toast});
        pane.resize(560, 300);
        pane.show();
        type(pane, "hostField", c.typed);
        type(pane, "apiKeyField", " sk-typed ");
        save(pane);
        EXPECT_EQ(test::toastTitle(toast), c.toast);
        EXPECT_EQ(storedText("OpenAIHost"), c.stored);
        // Derived from the expected message, so the table needs no column of its own for it.
        const bool accepted = c.toast == LocalizedText::saveSuccess.value();
        EXPECT_EQ(storedText("AiSource_v2"), accepted ? "openai" : "azure");
        EXPECT_EQ(seen.size(), accepted ? 1u : 0u);
        // The key item is not reset between rounds. After a refused row it would still hold the
        // key of an earlier row, so it says something only when the save was accepted. The typed "
        // sk-typed " also shows that blanks are trimmed.
        if (accepted) {
            EXPECT_EQ(storedText("OpenAIKey"), "sk-typed");
        }
        if (!accepted) {
            EXPECT_TRUE(test::waitUntil([&] { return test::toastIsIn(toast); }));
            test::saveScreenshot(pane, QStringLiteral("settings-openai-refused-host"));
        }
        toast.dismiss();
    }
}

// The host is typed once and stays in the pane for the second save, so both entries carry it.
// Waiting for two or more, and not for exactly two, lets an extra notification show up in the
// comparison.
TEST_F(KeyPanesKeyringTest, TheEngineIsToldOncePerSaveAndReadsTheNewItems) {
    SettingOpenAPIKeyView pane({*secrets, notifications, toast});
    pane.show();
    type(pane, "hostField", "http://127.0.0.1:8080/v1");
    type(pane, "apiKeyField", "sk-first");
    save(pane);
    type(pane, "apiKeyField", "sk-second");
    save(pane);
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"openai sk-first http://127.0.0.1:8080/v1",
                                              "openai sk-second http://127.0.0.1:8080/v1"}));
}

TEST_F(KeyPanesKeyringTest, AzureFieldsGiveTheStoredSettingOrTheMessage) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> fields;
        std::optional<AzureOpenAISetting> stored;
        std::string toast;
    };
    // The first row types three fields but compares four members: the third one comes from the
    // pane without being typed. In the other rows a single input is at fault, such as the dot in
    // the resource name, and nothing may be stored.
    const Case cases[] = {
        {"filled and trimmed",
         {{"keyField", " az-key "}, {"resourceField", " my-res "}, {"gpt4Field", " dep4 "}},
         AzureOpenAISetting{"az-key", "my-res", "2023-05-15", {{"gpt-4", "dep4"}}},
         LocalizedText::saveSuccess},
        {"resource is no label",
         {{"keyField", "k"}, {"resourceField", "evil.example"}, {"gpt4Field", "d"}},
         std::nullopt,
         LocalizedText::resourceNameInvalid},
        {"blank key",
         {{"keyField", "  "}, {"resourceField", "r"}, {"gpt4Field", "d"}},
         std::nullopt,
         LocalizedText::openAiKeyIsEmpty},
        {"no deployment",
         {{"keyField", "k"}, {"resourceField", "r"}},
         std::nullopt,
         LocalizedText::fillInDeployName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An item left by the first row would look like the result of a refused one. It would also
        // fill the fields of the new pane, and the last row relies on an empty deployment field.
        secrets->setData("AzureSetting", std::nullopt);
        ASSERT_TRUE(secrets->waitForWrites(std::chrono::seconds(10)));
        SettingAzureAPIKeyView pane({*secrets, notifications, toast});
        pane.resize(560, 420);
        pane.show();
        for (const auto& [field, text] : c.fields) type(pane, field, text);
        save(pane);
        EXPECT_EQ(test::toastTitle(toast), c.toast);
        const auto stored = loaded()->data("AzureSetting");
        EXPECT_EQ(stored.has_value(), c.stored.has_value());
        // A difference in presence has already been reported above; the contents can be compared
        // only when both sides exist.
        if (stored && c.stored) {
            EXPECT_EQ(AzureOpenAISetting::decode(*stored), *c.stored);
        }
        if (c.toast == LocalizedText::resourceNameInvalid.value()) {
            EXPECT_TRUE(test::waitUntil([&] { return test::toastIsIn(toast); }));
            test::saveScreenshot(pane, QStringLiteral("settings-azure-error-toast"));
        }
        toast.dismiss();
    }
    // A pane made afterwards shows what is stored.
    secrets->setData("AzureSetting",
                     AzureOpenAISetting{"k2", "res2", "v2", {{"gpt-3.5-turbo", "d35"}}}.encode());
    ASSERT_TRUE(secrets->waitForWrites(std::chrono::seconds(10)));
    SettingAzureAPIKeyView pane({*secrets, notifications, toast});
    EXPECT_EQ(pane.findChild<QLineEdit*>(QStringLiteral("resourceField"))->text(),
              QStringLiteral("res2"));
    EXPECT_EQ(pane.findChild<QLineEdit*>(QStringLiteral("gpt35Field"))->text(),
              QStringLiteral("d35"));
    // The stored setting has a deployment for gpt-3.5-turbo alone, so this field has to stay
    // empty.
    EXPECT_EQ(pane.findChild<QLineEdit*>(QStringLiteral("gpt4Field"))->text(), QString());
}

TEST_F(KeyPanesKeyringTest, NoKeyReachesTheOutput) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
        // The inner block destroys both panes before the captured text is fetched, so whatever
        // they print while going away is searched too.
        SettingOpenAPIKeyView openAI({*secrets, notifications, toast});
        type(openAI, "apiKeyField", "sk-secret-never-printed");
        save(openAI);
        SettingAzureAPIKeyView azure({*secrets, notifications, toast});
        type(azure, "keyField", "az-secret-never-printed");
        type(azure, "resourceField", "res");
        type(azure, "gpt4Field", "d");
        save(azure);
    }
    // Both typed keys contain "never-printed", so one search covers them.
    const std::string output =
        ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.find("never-printed"), std::string::npos) << output;
    // Silence would prove nothing if the key had never been handled; this shows that the save did
    // go through.
    EXPECT_EQ(storedText("OpenAIKey"), "sk-secret-never-printed");
}

}  // namespace
}  // namespace morlane
