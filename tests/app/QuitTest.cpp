#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "app/Application.h"
#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"
#include "engine/ChatViewModel.h"
#include "shell/AppStatusBar.h"
#include "shell/SingleInstance.h"
#include "tests/app/AppHome.h"
#include "tests/app/PrivateSecretService.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/qt/DesktopTools.h"

namespace morlane {
namespace {

using Reply = test::LoopbackServer::Reply;

// One server-sent event of a streamed reply carrying `text`.
std::string chunkEvent(const std::string& text) {
    const nlohmann::json chunk = {
        {"id", "chatcmpl-quit"},
        {"object", "chat.completion.chunk"},
        {"created", 1700000000},
        {"model", "gpt-4"},
        {"choices", {{{"index", 0}, {"delta", {{"content", text}}}, {"finish_reason", nullptr}}}}};
    return "data: " + chunk.dump() + "\n\n";
}

// The stored text of a message, or nothing when it has no row.
std::optional<std::string> storedContent(const std::filesystem::path& file, const std::string& id) {
    std::optional<std::string> content;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT content FROM chatMessage WHERE id = ?", -1, &statement,
                           nullptr);
        sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        if (statement && sqlite3_step(statement) == SQLITE_ROW)
            content = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return content;
}

// The keys of the public back end pointing at the loopback server, stored
// in this test's own keychain as the account pane would.
void storeAccount(const std::string& host) {
    KeychainSecretStore keychain([](const KeychainSecretStore::Failure& failure) {
        ADD_FAILURE() << failure.item << ": " << failure.description;
    });
    keychain.setText("OpenAIHost", host);
    keychain.setText("OpenAIKey", std::string("sk-test"));
    keychain.setText("AiSource_v2", std::string("openai"));
    ASSERT_TRUE(keychain.waitForWrites(std::chrono::seconds(20)));
}

class QuitTest : public test::AppHome {};

// Quitting from the tray while a reply streams in keeps what has arrived:
// the program's own quit, not the engine's, is what stores it.
TEST_F(QuitTest, TheTraysQuitStoresTheReplyThatIsStillStreaming) {
    test::PrivateSecretService secretService(home.path() / "secrets");
    ASSERT_EQ(secretService.failure(), "");
    test::LoopbackServer ai;
    Reply stalled = Reply::events({chunkEvent("Hel")});
    stalled.stallAfterPieces = true;
    ai.route("POST", "/v1/chat/completions", stalled);
    storeAccount(ai.baseUrl());
    {
        IniDefaults settings(IniDefaults::standardFilePath());
        settings.set(ChatDefaultsKeys::selectedModel(), std::string("gpt-4"));
    }

    std::string replyId;
    {
        SingleInstance instance(QString::fromStdString(at("runtime")));
        ASSERT_TRUE(instance.claim());
        Application application(instance);
        application.start();
        ASSERT_TRUE(test::runEventsUntil(
            [&] {
                const auto model = application.chatViewModel();
                return model && !model->library()->assistants().value().empty();
            },
            30000));
        const auto model = application.chatViewModel();
        auto conversation =
            std::make_shared<ChatConversation>(model->library()->assistants().value().front());
        model->tabs()->addTabItem({.conversation = conversation});
        model->replies()->upsertConversation(conversation);
        model->replies()->sendUserMessage(
            std::make_shared<ChatMessage>("question", std::nullopt, conversation->id,
                                          Chat::Role::user, "Hi", std::chrono::system_clock::now(),
                                          0, 13, ChatMessage::FileList{}, false),
            conversation);
        ASSERT_TRUE(test::runEventsUntil(
            [&] { return conversation->messages.back()->content == "Hel"; }, 30000));
        replyId = conversation->messages.back()->id;
        ASSERT_FALSE(model->replies()->loadingMessages().value().empty());  // still streaming

        // The tray's Quit ends the event loop, as in the program's main.
        QAction* quit =
            application.statusBar()->menu()->findChild<QAction*>(QStringLiteral("quit"));
        ASSERT_NE(quit, nullptr);
        QTimer::singleShot(0, quit, &QAction::trigger);
        QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(1); });
        ASSERT_EQ(QCoreApplication::exec(), 0) << "Quit did not end the event loop";
    }
    // The program is gone: its transfer was cut and what arrived is stored.
    EXPECT_TRUE(ai.waitForDisconnect());
    EXPECT_EQ(storedContent(documents() / "gptv3.sqlite", replyId),
              std::optional<std::string>("Hel"));
}

}  // namespace
}  // namespace morlane
