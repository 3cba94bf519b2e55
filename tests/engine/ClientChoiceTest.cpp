/*
 * Starts the engine on chosen stored secrets and defaults, then checks which AI client the back
 * end hands out, how that client is configured and which toasts appear. Secrets and defaults have
 * to be in place before start(), because the clients are built from them there. A later change to
 * the secrets counts once accountSettingChanges is posted, while a new model goes through
 * setSelectModel. The tests at the end let the chosen client create a thread on a loopback HTTP
 * server, whose answer arrives only while the scheduler is pumped.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "ai-client/BuildInServerSettings.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"
#include "engine/Notifications.h"
#include "foundation/LocalizedText.h"

#include <nlohmann/json.hpp>

namespace morlane {
namespace {

using test::EngineFixture;

// Covers the public API client and the built-in server, which share the check that any toast is a
// plain three-second notice.
class ClientChoiceTest : public EngineFixture {
protected:
    // Checks kind and duration while collecting, so an error toast fails the test even though
    // callers compare only titles. The checks are EXPECT because a fatal ASSERT returns without a
    // value and would not compile in a function that returns one.
    std::vector<std::string> toastTitles() const {
        std::vector<std::string> titles;
        for (const auto& toast : toaster.shown) {
            EXPECT_EQ(toast.kind, Toaster::Kind::info);
            EXPECT_EQ(toast.duration, 3);
            titles.push_back(toast.title);
        }
        return titles;
    }
};

TEST_F(ClientChoiceTest, ThePublicAPIClientFollowsTheStoredKeyAndHost) {
    struct Case {
        const char* name;
        // For key and host, std::nullopt means no stored item, which is a different case from a
        // stored empty string.
        std::optional<std::string> key;
        std::optional<std::string> host;
        std::string expectedToken;
        std::string expectedHost;
        bool toast;
    };
    // A host of nothing but white space counts as none and gives api.openai.com, yet a host with
    // other text is not trimmed: " proxy.example " keeps both spaces. Without a key the host is
    // ignored too, so an empty key with "proxy.example" ends in an empty token, api.openai.com and
    // a toast.
    const std::vector<Case> cases = {
        {"key and host", "sk-1", "proxy.example:8443", "sk-1", "proxy.example:8443", false},
        {"host kept as stored", "sk-1", " proxy.example ", "sk-1", " proxy.example ", false},
        {"no host", "sk-1", std::nullopt, "sk-1", "api.openai.com", false},
        {"blank host", "sk-1", "   ", "sk-1", "api.openai.com", false},
        {"line breaks only", "sk-1", "\n\t\n", "sk-1", "api.openai.com", false},
        {"no key", std::nullopt, "proxy.example", "", "api.openai.com", true},
        {"empty key", "", "proxy.example", "", "api.openai.com", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Toasts pile up across rounds; without this the one from "no key" would be counted again
        // in "empty key".
        toaster.shown.clear();
        secrets.setText("AiSource_v2", "openai");
        secrets.setText("OpenAIKey", c.key);
        secrets.setText("OpenAIHost", c.host);
        auto& vm = start();
        EXPECT_EQ(vm.backEnd()->aiSource().value(), "openai");
        // Fatal, since the configuration is read through this pointer below.
        ASSERT_NE(vm.backEnd()->openAI(), nullptr);
        EXPECT_EQ(vm.backEnd()->openAIClient(), vm.backEnd()->openAI());
        EXPECT_EQ(vm.backEnd()->openAI()->configuration(),
                  (OpenAI::Configuration{.token = c.expectedToken,
                                         .organizationIdentifier = std::nullopt,
                                         .host = c.expectedHost,
                                         .timeoutInterval = 60}));
        // Start builds the chosen client only, so the built-in one does not exist yet.
        EXPECT_EQ(vm.backEnd()->buildInAI(), nullptr);
        // A single comparison covers both outcomes: exactly one tip, or no toast whatever.
        EXPECT_EQ(toastTitles(), c.toast
                                     ? std::vector<std::string>{LocalizedText::openaiSettingTips}
                                     : std::vector<std::string>{});
        // Drops this round's model so that the next start() builds its clients from the next
        // case's secrets. The reference vm must not be used after this.
        model.reset();
    }
}

TEST_F(ClientChoiceTest, AnyOtherChoiceGivesTheBuiltInServer) {
    // Set once before the loop, as every round expects the same host, key and server in its
    // configuration.
    defaults.set(BuildInServerSettings::hostKey(), std::string("builtin.example"));
    defaults.set(BuildInServerSettings::publicKeyKey(), std::string("PEM"));
    defaults.set(ChatDefaultsKeys::server(), std::string("azure_us"));
    // The match is exact: "OpenAI" differs from "openai" only in case and still ends at the
    // built-in server, just as an absent, empty or unknown value does.
    for (const std::optional<std::string>& stored :
         std::vector<std::optional<std::string>>{std::nullopt, "buildIn", "OpenAI", "", "cloud"}) {
        SCOPED_TRACE(stored.value_or("(absent)"));
        secrets.setText("AiSource_v2", stored);
        auto& vm = start();
        // The stored text shows even when it names no back end.
        EXPECT_EQ(vm.backEnd()->aiSource().value(), stored.value_or("buildIn"));
        ASSERT_NE(vm.backEnd()->buildInAI(), nullptr);
        EXPECT_EQ(vm.backEnd()->openAIClient(), vm.backEnd()->buildInAI());
        EXPECT_EQ(vm.backEnd()->buildInAI()->configuration(),
                  (BuildInAI::Configuration{.host = "builtin.example",
                                            .timeoutInterval = 60,
                                            .server = BuildInServer::azure_us,
                                            .publicKey = "PEM"}));
        // Falling back to the built-in server is silent, even for a value such as "cloud" that
        // names nothing.
        EXPECT_TRUE(toaster.shown.empty());
        model.reset();
    }
}

// Walks from the public API to the built-in server and back, comparing client identity rather than
// configuration, because a rebuild from unchanged settings would give an equal configuration.
TEST_F(ClientChoiceTest, ARebuildReplacesOnlyTheChosenClient) {
    useLoopbackOpenAI();
    auto& vm = start();
    const auto firstOpenAI = vm.backEnd()->openAI();
    secrets.setText("AiSource_v2", "buildIn");
    // The new choice is checked right after the post with no pumping between, so the rebuild has
    // to be finished when post returns.
    notifications.post(Notifications::accountSettingChanges);
    EXPECT_EQ(vm.backEnd()->openAIClient(), vm.backEnd()->buildInAI());
    EXPECT_EQ(vm.backEnd()->openAI(), firstOpenAI);  // kept, unused

    secrets.setText("AiSource_v2", "openai");
    notifications.post(Notifications::accountSettingChanges);
    // Coming back builds a new client instead of picking up the one that was kept.
    EXPECT_NE(vm.backEnd()->openAI(), firstOpenAI);
    EXPECT_EQ(vm.backEnd()->openAIClient(), vm.backEnd()->openAI());
}

TEST_F(ClientChoiceTest, AModelChangeOnTheBuiltInServerTouchesNoClient) {
    // A complete Azure setting is stored although Azure is not chosen. It has a deployment for
    // gpt-4 and none for gpt-4o, so neither the found nor the missing deployment may have an
    // effect here.
    secrets.setText("AzureSetting",
                    std::string(R"({"apiKey":"k","resourceName":"r","apiVersion":"v",)"
                                R"("modelDeployNames":{"gpt-4":"d4"}})"));
    auto& vm = start();
    const auto client = vm.backEnd()->openAIClient();
    vm.backEnd()->setSelectModel("gpt-4");
    vm.backEnd()->setSelectModel("gpt-4o");
    EXPECT_EQ(vm.backEnd()->openAIClient(), client);
    EXPECT_EQ(vm.backEnd()->azureAI(), nullptr);
    EXPECT_TRUE(toaster.shown.empty());
}

}  // namespace
}  // namespace morlane

namespace morlane {
namespace {

using test::EngineFixture;

// Two adjacent literals form one JSON text. Its values match the default arguments of azure()
// below, so the two have to change together.
const std::string azureJson = R"({"apiKey":"key","resourceName":"res","apiVersion":"2024-02-01",)"
                              R"("modelDeployNames":{"gpt-4":"dep-4","gpt-4o":"dep-4o"}})";

// Every test here begins with Azure chosen and gpt-4 selected.
class AzureChoiceTest : public EngineFixture {
protected:
    // Does not call start(), because each test first has to store the AzureSetting it wants read.
    void SetUp() override {
        secrets.setText("AiSource_v2", "azure");
        defaults.set(ChatDefaultsKeys::selectedModel(), std::string("gpt-4"));
    }
    // Builds the expected configuration. With the defaults, azure("dep-4") is what azureJson gives
    // for gpt-4.
    AzureOpenAI::Configuration azure(std::string deployName, std::string key = "key",
                                     std::string resource = "res",
                                     std::string version = "2024-02-01") {
        return {.apiKey = key,
                .resourceName = resource,
                .deployName = deployName,
                .apiVersion = version,
                .timeoutInterval = 60};
    }
};

TEST_F(AzureChoiceTest, TheClientIsBuiltFromTheStoredSettingForTheSelectedModel) {
    struct Case {
        const char* name;
        std::optional<std::string> item;
        std::string model;
        AzureOpenAI::Configuration expected;
        std::vector<Toaster::Toast> toasts;
    };
    // A model with no deployment still gets a client, with an empty deployName and no toast at
    // start. Only a missing item brings the tip, and then every text field of the configuration is
    // empty.
    const std::vector<Case> cases = {
        {"deployment of the model", azureJson, "gpt-4", azure("dep-4"), {}},
        {"model without deployment", azureJson, "gpt-3.5-turbo", azure(""), {}},
        {"no deployments at all",
         R"({"apiKey":"k","resourceName":"r","apiVersion":"v","modelDeployNames":{}})",
         "gpt-4",
         azure("", "k", "r", "v"),
         {}},
        {"no item",
         std::nullopt,
         "gpt-4",
         azure("", "", "", ""),
         {{.kind = Toaster::Kind::info, .title = LocalizedText::azureSettingTip, .duration = 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        secrets.setText("AzureSetting", c.item);
        defaults.set(ChatDefaultsKeys::selectedModel(), c.model);
        auto& vm = start();
        EXPECT_EQ(vm.backEnd()->aiSource().value(), "azure");
        ASSERT_NE(vm.backEnd()->azureAI(), nullptr);
        EXPECT_EQ(vm.backEnd()->openAIClient(), vm.backEnd()->azureAI());
        EXPECT_EQ(vm.backEnd()->azureAI()->configuration(), c.expected);
        // Whole toasts are compared, so kind and duration count as well as the title.
        EXPECT_EQ(toaster.shown, c.toasts);
        model.reset();
    }
}

// Follows one session through a good setting, a broken one and a good one again.
TEST_F(AzureChoiceTest, AnUnreadableSettingStopsSendingInsteadOfKeepingOldCredentials) {
    secrets.setText("AzureSetting", azureJson);
    auto& vm = start();
    ASSERT_NE(vm.backEnd()->azureAI(), nullptr);
    secrets.setText("AzureSetting", std::string(R"({"apiKey":"new")"));  // cut short
    notifications.post(Notifications::accountSettingChanges);
    // Both pointers have to be empty: a client left over from the first setting would go on
    // sending with the old key.
    EXPECT_EQ(vm.backEnd()->openAIClient(), nullptr);
    EXPECT_EQ(vm.backEnd()->azureAI(), nullptr);
    EXPECT_FALSE(vm.backEnd()->azureSetting());
    // Fatal, because the next line reads element 0. The kind is error here, whereas a missing
    // setting gives only an info toast.
    ASSERT_EQ(toaster.shown.size(), 1u);
    EXPECT_EQ(toaster.shown[0].kind, Toaster::Kind::error);

    // A send fails at once, with the reason.
    auto conversation = std::make_shared<ChatConversation>(ChatAssistant::defaultAssistant(bundle));
    vm.replies()->upsertConversation(conversation);
    conversation->messages.push_back(std::make_shared<ChatMessage>());
    vm.replies()->makePlaceholderReply(conversation);
    // With no client the task fails inside this call, which is why the error can be read on the
    // next line without pumping.
    vm.replies()->startChatTask(conversation->id, "gpt-4");
    EXPECT_EQ(vm.replies()->conversationErrors().value().at(conversation->id),
              ChatError::fail(LocalizedText::azureSettingTip));
    // The conversation must not be left waiting for a reply that will never come.
    EXPECT_FALSE(vm.replies()->loadingMessages().value().contains(conversation->id));
    // Nor can a thread be made.
    vm.replies()->createThreadConversation(conversation);
    // A request would reach the server only with some delay, so a wrongly sent one gets 50 ms to
    // show up before the list is checked.
    scheduler.pumpFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(loopback.server.requests().empty());

    // Fixed: the client is back.
    secrets.setText("AzureSetting", azureJson);
    notifications.post(Notifications::accountSettingChanges);
    EXPECT_EQ(vm.backEnd()->openAIClient(), vm.backEnd()->azureAI());
    // The selected model is still gpt-4, so the rebuilt client gets dep-4 again.
    EXPECT_EQ(vm.backEnd()->azureAI()->configuration(), azure("dep-4"));
}

TEST_F(AzureChoiceTest, AModelChangeMovesTheDeploymentOrSaysThereIsNone) {
    secrets.setText("AzureSetting", azureJson);
    auto& vm = start();
    const auto client = vm.backEnd()->azureAI();
    vm.backEnd()->setSelectModel("gpt-4o");
    EXPECT_EQ(vm.backEnd()->azureAI(), client);  // the same client, another deployment
    // Read through the pointer taken before the change, which shows that the client was altered in
    // place.
    EXPECT_EQ(client->configuration().deployName, "dep-4o");
    EXPECT_TRUE(toaster.shown.empty());

    // azureJson has no entry for this model. Unlike at start, choosing it by hand does bring a
    // toast.
    vm.backEnd()->setSelectModel("gpt-3.5-turbo");
    ASSERT_EQ(toaster.shown.size(), 1u);
    EXPECT_EQ(toaster.shown[0].title, LocalizedText::notSetDeployName.value());
    EXPECT_EQ(toaster.shown[0].kind, Toaster::Kind::info);

    // Sending for that model names it instead of using gpt-4o's deployment.
    auto conversation = std::make_shared<ChatConversation>(ChatAssistant::defaultAssistant(bundle));
    vm.replies()->upsertConversation(conversation);
    vm.replies()->makePlaceholderReply(conversation);
    vm.replies()->startChatTask(conversation->id, "gpt-3.5-turbo");
    // The model's name is appended to the same text that the toast showed.
    EXPECT_EQ(vm.replies()->conversationErrors().value().at(conversation->id),
              ChatError::fail(LocalizedText::notSetDeployName.value() + ": gpt-3.5-turbo"));
    EXPECT_TRUE(loopback.server.requests().empty());
}

TEST_F(AzureChoiceTest, SwitchingBackEndsRebuildsAzureFromTheKeychainEachTime) {
    secrets.setText("AzureSetting", azureJson);
    auto& vm = start();
    const auto firstAzure = vm.backEnd()->azureAI();
    // Called after start() this time, so the new choice waits for the post below.
    useLoopbackOpenAI();
    notifications.post(Notifications::accountSettingChanges);
    EXPECT_EQ(vm.backEnd()->openAIClient(), vm.backEnd()->openAI());
    EXPECT_EQ(vm.backEnd()->azureAI(), firstAzure);  // kept, unused
    vm.backEnd()->setSelectModel("gpt-4o");          // not Azure now: no deployment change
    EXPECT_EQ(firstAzure->configuration().deployName, "dep-4");

    secrets.setText("AiSource_v2", "azure");
    notifications.post(Notifications::accountSettingChanges);
    EXPECT_NE(vm.backEnd()->azureAI(), firstAzure);
    EXPECT_EQ(vm.backEnd()->openAIClient(), vm.backEnd()->azureAI());
    // The model chosen while Azure was out of use counts now: gpt-4o gives dep-4o, although the
    // first client stayed at dep-4.
    EXPECT_EQ(vm.backEnd()->azureAI()->configuration(), azure("dep-4o"));
}

class ThreadConversationTest : public EngineFixture {
protected:
    // The loopback settings come first, so that the client built by start() already talks to the
    // local server.
    void SetUp() override {
        useLoopbackOpenAI();
        start();
    }
};

TEST_F(ThreadConversationTest, ANewAssistantConversationTakesItsThreadsId) {
    loopback.server.route("POST", "/v1/threads",
                          test::LoopbackServer::Reply::json(
                              R"({"id":"thread_abc","object":"thread","created_at":1700000000})"));
    auto assistant = ChatAssistant::defaultAssistant(bundle);
    assistant.api = ChatAPI::assistant;
    auto conversation = std::make_shared<ChatConversation>(assistant);
    // The tab holds the same conversation object, so the new id must appear there too without the
    // tab being replaced.
    const PageBarItem tab{.prompt = assistant, .conversation = conversation};
    model->tabs()->addTabItem(tab);
    const auto selectedBefore = model->tabs()->selectedConversationID().value();
    model->replies()->createThreadConversation(conversation);
    EXPECT_TRUE(model->replies()->conversations().value().empty());  // not before the answer

    // Fatal on timeout, as the checks below need the answer to have been handled.
    ASSERT_TRUE(
        scheduler.pumpUntil([&] { return !model->replies()->conversations().value().empty(); }));
    EXPECT_EQ(conversation->id, "thread_abc");
    EXPECT_EQ(model->replies()->conversations().value(), std::vector{conversation});
    EXPECT_EQ(model->tabs()->tabItems().value()[0].conversation->id, "thread_abc");
    // The change of id must not move the user to another tab.
    EXPECT_EQ(model->tabs()->selectedConversationID().value(), selectedBefore);
    // Compared as parsed JSON, so spacing and key order do not matter.
    EXPECT_EQ(nlohmann::json::parse(loopback.server.requests().at(0).body),
              nlohmann::json::parse(R"({"messages":[]})"));
}

TEST_F(ThreadConversationTest, AFailedThreadShowsTheErrorAndListsNothing) {
    loopback.server.route(
        "POST", "/v1/threads",
        test::LoopbackServer::Reply::json(
            R"({"error":{"message":"no","type":"t","param":null,"code":null}})", 500));
    auto conversation = std::make_shared<ChatConversation>(ChatAssistant::defaultAssistant(bundle));
    // A copy, because the id inside the conversation is what a successful answer would overwrite.
    const std::string oldId = conversation->id;
    model->replies()->createThreadConversation(conversation);
    // The error toast is the signal that the failed answer was handled; checking earlier would
    // pass before anything had happened.
    ASSERT_TRUE(scheduler.pumpUntil([&] { return !toaster.errors.empty(); }));
    EXPECT_EQ(conversation->id, oldId);
    EXPECT_TRUE(model->replies()->conversations().value().empty());
}

}  // namespace
}  // namespace morlane
