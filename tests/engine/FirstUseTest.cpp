/*
 * Drives whole conversations through a model to check what a user meets before a back end is
 * configured and right after one is chosen. The tests write secrets and defaults, start the model,
 * then send a question or post the account notification that makes the selected model follow the
 * chosen back end. A local server answers and records requests, which tells a question that went
 * out from one that was refused. Replies come in through the scheduler, so it is pumped before
 * messages and errors are read. The selection is read straight after the notification, so settings
 * must be stored before it is posted.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ConversationDriver.h"
#include "ai-client/BuildInServerSettings.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatReplies.h"
#include "engine/Notifications.h"
#include "foundation/LocalizedText.h"

namespace morlane {
namespace {

using test::chatPath;
using test::ConversationDriver;
using test::EngineFixture;
using test::replyEvents;
using Reply = test::LoopbackServer::Reply;

// What a new user meets: a back end without its settings, and a model
// selected for another back end than the one that becomes chosen.
class FirstUseTest : public test::ConversationFixture {
protected:
    // The route exists before any model starts, so a question that does go out is answered with
    // "ok" and shows up in the server's request list.
    void SetUp() override {
        ASSERT_TRUE(succeeded(store.saveDefaultAssistant()));
        loopback.server.route("POST", chatPath, Reply::events(replyEvents({"ok"})));
    }

    // An empty optional never equals a string, so the comparisons below also fail when nothing is
    // selected.
    std::optional<std::string> selected() const { return model->backEnd()->selectModel().value(); }

    // Settings saved the way the key panes and the tool bar save them.
    void chooseBackEnd(const std::string& backEnd) {
        // The secret goes in before the post: whoever handles the notification must already find
        // the new back end there.
        secrets.setText("AiSource_v2", backEnd);
        notifications.post(Notifications::accountSettingChanges);
    }

    // Either argument may be empty, which is how the cases below make a setting that exists but
    // lacks one part. The deployment map names only gpt-3.5-turbo, yet a later test expects gpt-4
    // to stay selected under Azure, so this map does not decide which models Azure has.
    std::string azureSetting(const std::string& apiKey, const std::string& resourceName) {
        return nlohmann::json{{"apiKey", apiKey},
                              {"resourceName", resourceName},
                              {"apiVersion", "2024-02-01"},
                              {"modelDeployNames", {{"gpt-3.5-turbo", "d35"}}}}
            .dump();
    }
};

TEST_F(FirstUseTest, ABackEndNotSetUpSaysWhichAndWhatIsMissingAndSendsNothing) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::string backEnd;
        // Held by reference, so it must name an object that outlives the table, as the
        // LocalizedText members do.
        const LocalizedText& text;
    };
    // The returned function runs after this call has ended, so it holds its own copies of host and
    // key.
    const auto builtIn = [this](std::string host, std::string key) {
        return [this, host, key] {
            defaults.set(BuildInServerSettings::hostKey(), host);
            defaults.set(BuildInServerSettings::publicKeyKey(), key);
        };
    };
    // With no back end stored, the error is expected to name "buildIn", so that is the fallback. A
    // missing OpenAI key and an empty one must give the same text. The OpenAI cases still store
    // the local server's address, so a request sent by mistake would be recorded there.
    const std::vector<Case> cases = {
        {"nothing set up", [] {}, "buildIn", LocalizedText::buildInServerNotSetUp},
        {"built-in server without its address", builtIn("", "PEM"), "buildIn",
         LocalizedText::buildInServerHostMissing},
        {"built-in server without its key", builtIn("builtin.example", ""), "buildIn",
         LocalizedText::buildInServerKeyMissing},
        {"OpenAI without a key",
         [this] {
             secrets.setText("AiSource_v2", "openai");
             secrets.setText("OpenAIHost", loopback.server.hostAndPort());
         },
         "openai", LocalizedText::openaiKeyMissing},
        {"OpenAI with an empty key",
         [this] {
             secrets.setText("AiSource_v2", "openai");
             secrets.setText("OpenAIKey", "");
             secrets.setText("OpenAIHost", loopback.server.hostAndPort());
         },
         "openai", LocalizedText::openaiKeyMissing},
        {"Azure without its settings", [this] { secrets.setText("AiSource_v2", "azure"); }, "azure",
         LocalizedText::azureNotSetUp},
        {"Azure without a key",
         [this] {
             secrets.setText("AiSource_v2", "azure");
             secrets.setText("AzureSetting", azureSetting("", "res"));
         },
         "azure", LocalizedText::azureKeyMissing},
        {"Azure without a resource",
         [this] {
             secrets.setText("AiSource_v2", "azure");
             secrets.setText("AzureSetting", azureSetting("k", ""));
         },
         "azure", LocalizedText::azureResourceMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from blank settings. Otherwise the OpenAI key or Azure JSON of an
        // earlier row would remain and hide what the current row leaves out.
        defaults.set(BuildInServerSettings::hostKey(), std::string());
        defaults.set(BuildInServerSettings::publicKeyKey(), std::string());
        for (const char* item : {"AiSource_v2", "OpenAIKey", "OpenAIHost", "AzureSetting"})
            secrets.setText(item, std::nullopt);
        // The settings are in place before start(), so this covers a model that begins
        // unconfigured; the next test covers settings that change while it runs.
        c.setUp();
        start();
        auto conversation = openConversation();
        send(conversation, "Hello?");
        // Waits for the driver to report a stop, since a refused question has to end the
        // conversation's busy state just as an answered one does.
        ASSERT_TRUE(scheduler.pumpUntil([&] { return drivers.back()->stops > 0; }));
        const auto expected = ChatError::notSetUp(c.backEnd, c.text.value());
        // at() throws if no error was recorded for this conversation, so a missing entry fails the
        // test too.
        EXPECT_EQ(model->replies()->conversationErrors().value().at(conversation->id), expected);
        EXPECT_EQ(drivers.back()->shownErrors, std::vector<ChatError>{expected});
        // Words a user reads, and where to go: the back end's own tab.
        EXPECT_EQ(expected.message(), c.text.englishDefault());
        EXPECT_EQ(expected.backEnd(), c.backEnd);
        // The question stays; no empty reply is left behind.
        ASSERT_EQ(conversation->messages.size(), 1u);
        EXPECT_EQ(conversation->messages[0]->content, "Hello?");
        EXPECT_TRUE(loopback.server.requests().empty());
        // The next row needs a fresh model that reads its own settings, and drivers.back() must
        // then be that row's driver, with its own stop count and errors.
        drivers.clear();
        model.reset();
    }
}

// One model lives through both questions: the settings change under it without a restart, and the
// second question must also clear the error left by the first.
TEST_F(FirstUseTest, ABackEndSetUpLaterAnswersTheNextQuestion) {
    start();
    auto conversation = openConversation();
    send(conversation, "first");
    ASSERT_TRUE(scheduler.pumpUntil([&] { return drivers.back()->stops > 0; }));
    EXPECT_EQ(model->replies()->conversationErrors().value().at(conversation->id).errorCase(),
              ChatError::Case::notSetUp);

    secrets.setText("OpenAIKey", "sk-test");
    secrets.setText("OpenAIHost", loopback.server.hostAndPort());
    chooseBackEnd("openai");
    send(conversation, "second");
    ASSERT_TRUE(scheduler.pumpUntil(
        [&] { return !model->replies()->chatTasks().contains(conversation->id); }));
    // The refused question already counted one stop, so the answered one is finished only when the
    // count reaches two.
    ASSERT_TRUE(scheduler.pumpUntil([&] { return drivers.back()->stops > 1; }));
    EXPECT_TRUE(model->replies()->conversationErrors().value().empty());
    EXPECT_EQ(conversation->messages.back()->content, "ok");
}

// A selection survives a switch only if the new back end has a model of exactly that name;
// otherwise the back end's first model replaces it. "openai/gpt-3.5-turbo" is therefore replaced
// by "gpt-3.5-turbo" under OpenAI, although the two differ only in the prefix.
TEST_F(FirstUseTest, TheChosenBackEndBringsItsFirstModelWhenTheSelectedOneIsNotItsOwn) {
    start();
    // The stored default belongs to the built-in server, which is chosen.
    EXPECT_EQ(selected(), "openai/gpt-3.5-turbo");

    struct Step {
        const char* name;
        std::string selectedBefore;
        std::string backEnd;
        std::string expected;
    };
    const std::vector<Step> steps = {
        {"a key saved for OpenAI", "openai/gpt-3.5-turbo", "openai", "gpt-3.5-turbo"},
        {"OpenAI's own model stays", "gpt-4o", "openai", "gpt-4o"},
        {"to Azure, which has no gpt-4o", "gpt-4o", "azure", "gpt-3.5-turbo"},
        {"to Azure, which has gpt-4", "gpt-4", "azure", "gpt-4"},
        {"back to the built-in server", "gpt-4", "buildIn", "openai/gpt-3.5-turbo"},
        {"a model of no back end", "no-such-model", "openai", "gpt-3.5-turbo"},
    };
    // Stored once, before the loop, so both Azure steps find a complete setting.
    secrets.setText("AzureSetting", azureSetting("k", "res"));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        model->backEnd()->setSelectModel(step.selectedBefore);
        // The callback writes to this list by reference, so the list is declared before the
        // subscription and destroyed after it. Subscribing delivers the current value at once:
        // gpt-4o to Azure gives {"gpt-4o", "gpt-3.5-turbo"}, while gpt-4o kept under OpenAI gives
        // just {"gpt-4o"}.
        std::vector<std::string> published;
        auto watch = model->backEnd()->selectModel().subscribe(
            [&](const std::optional<std::string>& m) { published.push_back(m.value_or("")); });
        chooseBackEnd(step.backEnd);
        EXPECT_EQ(selected(), step.expected);
        // Published (the tool bar shows it) and stored only when it changed.
        const std::vector<std::string> expectedPublished =
            step.expected == step.selectedBefore
                ? std::vector<std::string>{step.selectedBefore}
                : std::vector<std::string>{step.selectedBefore, step.expected};
        EXPECT_EQ(published, expectedPublished);
        EXPECT_EQ(defaults.get(ChatDefaultsKeys::selectedModel()), step.expected);
    }
}

TEST_F(FirstUseTest, TheFirstRequestAfterSavingAnOpenAIKeyNamesAModelOfOpenAI) {
    start();
    auto conversation = openConversation();
    // The key pane stores the key, the host and the back end, then tells the
    // engine; the tool bar was never touched.
    secrets.setText("OpenAIKey", "sk-test");
    secrets.setText("OpenAIHost", loopback.server.hostAndPort());
    chooseBackEnd("openai");
    send(conversation, "Hi");
    ASSERT_TRUE(scheduler.pumpUntil(
        [&] { return !model->replies()->chatTasks().contains(conversation->id); }));
    ASSERT_EQ(loopback.server.requests().size(), 1u);
    // The model that was selected at the start, "openai/gpt-3.5-turbo", must not reach OpenAI; the
    // notification has to replace it before the question is sent.
    EXPECT_EQ(nlohmann::json::parse(loopback.server.requests()[0].body)["model"], "gpt-3.5-turbo");
}

TEST_F(FirstUseTest, AModelChosenInTheToolBarUnderAnotherBackEndIsKept) {
    useLoopbackOpenAI();
    defaults.set(ChatDefaultsKeys::selectedModel(), std::string("gpt-4"));
    start();
    // The tool bar sets the back end and the model at once and tells the
    // engine a moment later.
    model->backEnd()->setAISource("buildIn");
    // chooseBackEnd() does not fit here, because the model has to be set between storing the back
    // end and posting. The handler then finds a model that the built-in server does have. If it
    // reset the selection on every switch, the result would be that server's first model,
    // "openai/gpt-3.5-turbo".
    secrets.setText("AiSource_v2", "buildIn");
    model->backEnd()->setSelectModel("anthropic/claude-2");
    notifications.post(Notifications::accountSettingChanges);
    EXPECT_EQ(selected(), "anthropic/claude-2");
}

}  // namespace
}  // namespace morlane
