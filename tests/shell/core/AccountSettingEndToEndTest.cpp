/*
 * Saves an OpenAI address and key, sends one chat and checks what reached a loopback HTTP server.
 * The typed text goes through readOpenAIFields into saveAccountSetting, which stores it as secrets
 * and announces the change; the running view model then switches its source, and the next message
 * goes to the saved address. The old source and the assistant are stored before start(), and the
 * switch is awaited before the chat.
 */
#include <gtest/gtest.h>

#include "engine/ChatBackEnd.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"
#include "engine/ChatViewModel.h"
#include "shell/core/AccountSettingSave.h"
#include "shell/core/KeyPaneFields.h"
#include "tests/engine/ConversationDriver.h"
#include "tests/engine/EngineFixture.h"

namespace morlane {
namespace {

using Reply = test::LoopbackServer::Reply;

// The OpenAI pane's save reaching a real view model: an address with a
// scheme, a port and a path, typed with blanks around it, takes a chat to a
// plain-http server on this computer.
class AccountSettingEndToEndTest : public test::EngineFixture {};

TEST_F(AccountSettingEndToEndTest, ASavedLocalServerAddressTakesTheNextChat) {
    test::LoopbackServer local;  // plain http
    local.route("POST", "/v1/chat/completions", Reply::events(test::replyEvents({"Hi", " there"})));
    // Another source is stored first, so the wait for "openai" below shows that the save made the
    // switch.
    secrets.setText("AiSource_v2", "azure");
    defaults.set(ChatDefaultsKeys::selectedModel(), std::string("gpt-4"));
    ASSERT_TRUE(succeeded(store.saveDefaultAssistant()));
    start();

    const OpenAIFields fields = readOpenAIFields(
        "  http://127.0.0.1:" + std::to_string(local.port()) + "/v1 \n", " sk-local-key\t");
    bool saved = false;
    saveAccountSetting(
        secrets, notifications,
        {{"OpenAIKey", toBytes(fields.key), true}, {"OpenAIHost", toBytes(*fields.host), true}},
        "openai", [&](std::optional<std::string> failure) {
            EXPECT_EQ(failure, std::nullopt);
            saved = true;
        });
    // Nothing is pumped before this check: the fixture's store answers within the call. The view
    // model is then pumped until it has switched, or the chat could go to the old source.
    ASSERT_TRUE(saved);
    ASSERT_TRUE(
        scheduler.pumpUntil([&] { return model->backEnd()->aiSource().value() == "openai"; }));

    auto assistant = ChatAssistant::defaultAssistant(bundle);
    auto conversation = std::make_shared<ChatConversation>(assistant);
    model->tabs()->addTabItem({.prompt = assistant, .conversation = conversation});
    model->replies()->upsertConversation(conversation);
    test::ConversationDriver driver(*model->replies(), scheduler, conversation);
    auto message = std::make_shared<ChatMessage>(
        makeUuidString(), std::nullopt, conversation->id, Chat::Role::user, "Hello",
        std::chrono::system_clock::now(), 0, 13, ChatMessage::FileList{}, false);
    model->replies()->sendUserMessage(message, conversation);
    // The conversation leaves chatTasks when its reply has ended.
    ASSERT_TRUE(scheduler.pumpUntil(
        [&] { return !model->replies()->chatTasks().contains(conversation->id); }));

    const auto requests = local.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The saved path /v1 is kept and /chat/completions is added to it.
    EXPECT_EQ(requests[0].path, "/v1/chat/completions");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer sk-local-key");
    EXPECT_TRUE(conversation->messages.back()->content.starts_with("Hi there"))
        << conversation->messages.back()->content;
}

}  // namespace
}  // namespace morlane
