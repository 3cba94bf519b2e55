#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <chrono>

#include "ai-client/CurlURLSession.h"
#include "conversation/ChatToolBar.h"
#include "conversation/core/ChatToolBarActions.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatClientFactory.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/Keys.h"
#include "engine/Notifications.h"
#include "foundation/Toaster.h"
#include "platform/InMemoryDefaults.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/KeychainSecretStore.h"
#include "platform/qt/QtScheduler.h"
#include "tests/platform/qt/KeychainSupport.h"
#include "tests/support/RecordingToaster.h"
#include "tests/support/qt/Screenshots.h"

// The tool bar against the engine's real back end, with the choice written
// to the test desktop's own keyring.
namespace morlane {
namespace {

// A keychain that refuses every write, as a locked one does.
class RefusingSecrets final : public SecretStore {
public:
    explicit RefusingSecrets(Scheduler& scheduler) : scheduler_(scheduler) {}
    std::optional<Bytes> data(const std::string&) const override { return std::nullopt; }
    void setData(const std::string&, std::optional<Bytes>, Done done) override {
        ++writes;
        if (done) scheduler_.post([done] { done({false, "The keyring is locked"}); });
    }
    int writes = 0;

private:
    Scheduler& scheduler_;
};

QString testService() {
    return QStringLiteral("com.veldarine.gpt.toolbar-test-%1")
        .arg(QCoreApplication::applicationPid());
}

class ChatToolBarTest : public testing::Test {
protected:
    void SetUp() override {
        if (!test::onTestDesktop()) GTEST_SKIP() << "needs the test desktop's private keyring";
        keychain = std::make_unique<KeychainSecretStore>(
            [](const KeychainSecretStore::Failure&) {},
            KeychainSecretStore::Options{.service = testService(),
                                         .keyPrefix = "com.veldarine.gpt."});
        bool loaded = false;
        keychain->load({std::string(Keys::aiSource)}, [&] { loaded = true; });
        ASSERT_TRUE(test::runEventsUntil([&] { return loaded; }));
        ASSERT_FALSE(keychain->text(std::string(Keys::aiSource)));
        notificationObservers.push_back(notifications.observe(
            Notifications::accountSettingChanges,
            [this] { accountNoticesWhenStored.push_back(keychain->hasPendingWrites() ? 0 : 1); }));
        for (const auto& key :
             {Notifications::serverSettingChanges, ChatToolBarActions::pinChanges})
            notificationObservers.push_back(notifications.observe(
                key, [this, name = key.name] { posted.push_back(std::string(name)); }));
    }

    void TearDown() override {
        bar.reset();
        backEnd.reset();
        if (!keychain) return;
        keychain->setData(std::string(Keys::aiSource), std::nullopt);
        EXPECT_TRUE(keychain->waitForWrites(std::chrono::seconds(10)));
    }

    void start(SecretStore& secrets) {
        backEnd = ChatBackEnd::make({.scheduler = scheduler,
                                     .defaults = defaults,
                                     .secrets = secrets,
                                     .toaster = toaster,
                                     .clients = clients});
        bar = std::make_unique<ChatToolBar>(
            backEnd,
            ChatToolBarActions::Services{backEnd, secrets, defaults, notifications, toaster,
                                         scheduler},
            [this] { ++feedbacks; });
        bar->resize(560, 36);
        bar->show();
        settle();
    }

    void settle() { test::settleEvents(100); }

    QToolButton* button(const char* name) {
        return bar->findChild<QToolButton*>(QString::fromLatin1(name));
    }

    // Chooses a model in a freshly made menu, as a click would.
    void choose(const char* backEnd, const char* model) {
        std::unique_ptr<QMenu> menu(bar->makeModelMenu());
        auto* group = menu->findChild<QAction*>(QString::fromLatin1(backEnd));
        ASSERT_NE(group, nullptr);
        auto* item = group->menu()->findChild<QAction*>(QString::fromLatin1(model));
        ASSERT_NE(item, nullptr);
        item->trigger();
    }

    QtScheduler scheduler;
    InMemoryDefaults defaults;
    std::unique_ptr<KeychainSecretStore> keychain;
    NotificationCenter notifications{scheduler};
    test::RecordingToaster toaster;
    SessionClientFactory clients{std::make_shared<CurlURLSession>()};
    std::shared_ptr<ChatBackEnd> backEnd;
    std::unique_ptr<ChatToolBar> bar;
    std::vector<Cancellable> notificationObservers;
    std::vector<int> accountNoticesWhenStored;
    std::vector<std::string> posted;
    int feedbacks = 0;
};

TEST_F(ChatToolBarTest, ChangingTheBackEndIsAnnouncedOnlyOnceItIsStored) {
    start(*keychain);
    EXPECT_EQ(backEnd->aiSource().value(), "buildIn");
    EXPECT_TRUE(button("serverButton")->isVisible());
    choose("openai", "gpt-4");
    EXPECT_EQ(backEnd->aiSource().value(), "openai");
    EXPECT_EQ(backEnd->selectModel().value(), std::optional<std::string>("gpt-4"));
    ASSERT_TRUE(test::runEventsUntil([&] { return !accountNoticesWhenStored.empty(); }));
    EXPECT_EQ(accountNoticesWhenStored, std::vector<int>{1});
    EXPECT_EQ(keychain->text(std::string(Keys::aiSource)), std::optional<std::string>("openai"));
    settle();
    EXPECT_EQ(button("modelButton")->text(), QStringLiteral("GPT4"));
    EXPECT_FALSE(button("serverButton")->isVisible());
    test::saveScreenshot(*bar, QStringLiteral("tool-bar-openai"));

    // Another model of the same back end: nothing written, nothing posted.
    choose("openai", "gpt-4o");
    settle();
    EXPECT_EQ(accountNoticesWhenStored.size(), 1u);
    EXPECT_FALSE(keychain->hasPendingWrites());
    EXPECT_EQ(button("modelButton")->text(), QStringLiteral("GPT-4o"));
}

TEST_F(ChatToolBarTest, ARefusedWriteKeepsTheStoredBackEndAndSaysSo) {
    RefusingSecrets refusing(scheduler);
    start(refusing);
    choose("azure", "gpt-4");
    EXPECT_EQ(refusing.writes, 1);
    ASSERT_TRUE(test::runEventsUntil([&] { return !toaster.shown.empty(); }));
    EXPECT_EQ(toaster.shown[0].kind, Toaster::Kind::error);
    EXPECT_EQ(backEnd->aiSource().value(), "buildIn");
    settle();
    EXPECT_TRUE(accountNoticesWhenStored.empty());
    EXPECT_TRUE(button("serverButton")->isVisible());
}

TEST_F(ChatToolBarTest, TheModelMenuMarksTheCurrentBackEndAndOnlyItsModel) {
    defaults.set(ChatDefaultsKeys::selectedModel(), std::string("gpt-4"));
    start(*keychain);
    choose("openai", "gpt-4");
    std::unique_ptr<QMenu> menu(bar->makeModelMenu());
    QStringList checked;
    for (auto* group : menu->actions()) {
        if (group->isChecked()) checked << group->objectName();
        for (auto* item : group->menu()->actions())
            if (item->isChecked())
                checked << group->objectName() + QLatin1Char('/') + item->objectName();
    }
    EXPECT_EQ(checked, (QStringList{QStringLiteral("openai"), QStringLiteral("openai/gpt-4")}));
    QStringList groups;
    for (auto* group : menu->actions()) groups << group->text();
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Build In"), QStringLiteral("OpenAI"),
                                   QStringLiteral("Azure")}));
}

TEST_F(ChatToolBarTest, RoutesArePostedAtOnceAndTheStoredOneIsMarked) {
    defaults.set(ChatDefaultsKeys::server(), std::string("azure_ja"));
    start(*keychain);
    std::unique_ptr<QMenu> menu(bar->makeServerMenu());
    QStringList titles;
    QString marked;
    for (auto* action : menu->actions()) {
        titles << action->text();
        if (action->isChecked()) marked = action->text();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Default"), QStringLiteral("Microsoft-US"),
                                   QStringLiteral("Microsoft-Ja"), QStringLiteral("Open AI")}));
    EXPECT_EQ(marked, QStringLiteral("Microsoft-Ja"));
    menu->findChild<QAction*>(QStringLiteral("openai"))->trigger();
    EXPECT_EQ(posted,
              std::vector<std::string>{std::string(Notifications::serverSettingChanges.name)});
    EXPECT_EQ(defaults.get(ChatDefaultsKeys::server()), "openai");
    settle();
    EXPECT_EQ(button("serverButton")->text(), QStringLiteral("Open AI"));
}

TEST_F(ChatToolBarTest, ThePinSwitchesTheViewModelTheSettingAndThePanel) {
    start(*keychain);
    QTest::mouseClick(button("pinButton"), Qt::LeftButton);
    EXPECT_TRUE(backEnd->isPin().value());
    EXPECT_TRUE(defaults.get(ChatDefaultsKeys::pinWindow()));
    EXPECT_EQ(posted, std::vector<std::string>{std::string(ChatToolBarActions::pinChanges.name)});
    QTest::mouseClick(button("pinButton"), Qt::LeftButton);
    EXPECT_FALSE(backEnd->isPin().value());
    EXPECT_FALSE(defaults.get(ChatDefaultsKeys::pinWindow()));
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(ChatToolBarTest, AStoredModelWithoutATitleGivesAnEmptyButton) {
    defaults.set(ChatDefaultsKeys::selectedModel(), std::string("no-such-model"));
    start(*keychain);
    EXPECT_EQ(button("modelButton")->text(), QString());
}

}  // namespace
}  // namespace morlane
