#include <gtest/gtest.h>

#include "ConversationDriver.h"
#include "engine/ChatEngineLifetime.h"
#include "engine/ChatReplies.h"
#include "foundation/LocalizedText.h"

namespace morlane {
namespace {

using test::chatPath;
using test::ConversationDriver;
using test::EngineFixture;
using test::replyEvents;
using Reply = test::LoopbackServer::Reply;

// Saving against a database file that refuses writes (a trigger raising an
// error, as a full disk or a damaged table would).
class SavingTest : public test::ConversationFixture {
protected:
    void SetUp() override {
        loopback.server.route("POST", chatPath, Reply::events(replyEvents({"Hello"})));
        startReadyToChat();
        conversation = openConversation();
    }

    void refuse(const std::string& table) {
        exec("CREATE TRIGGER refuse BEFORE INSERT ON " + table +
             " BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    }
    void accept() { exec("DROP TRIGGER refuse"); }

    std::shared_ptr<ChatMessage> send(const std::string& text) {
        return ConversationFixture::send(conversation, text);
    }
    // Until the reply has ended and the message list has stored it.
    void finishReply() {
        ASSERT_TRUE(scheduler.pumpUntil(
            [&] { return !model->replies()->chatTasks().contains(conversation->id); }));
        scheduler.manual.advance(0.5);
    }

    std::int64_t storedMessages() { return count("SELECT count(*) FROM chatMessage"); }
    std::int64_t storedConversations() { return count("SELECT count(*) FROM chatConversation"); }
    std::vector<Toaster::Toast> errorToasts() const {
        std::vector<Toaster::Toast> errors;
        for (const auto& toast : toaster.shown)
            if (toast.kind == Toaster::Kind::error) errors.push_back(toast);
        return errors;
    }

    std::shared_ptr<ChatConversation> conversation;
};

TEST_F(SavingTest, ARefusedWriteShowsOneErrorAndTheNextSaveStoresWhatWasKept) {
    struct Case {
        std::string refusedTable;
        std::int64_t conversationsWhileRefused;
    };
    // A refused message; a refused conversation, whose message cannot be
    // stored without it either.
    for (const auto& c : {Case{"chatMessage", 1}, Case{"chatConversation", 0}}) {
        SCOPED_TRACE(c.refusedTable);
        exec("DELETE FROM chatMessage");
        exec("DELETE FROM chatConversation");
        toaster.shown.clear();
        refuse(c.refusedTable);

        const auto requestsBefore = loopback.server.requests().size();
        const auto message = send("Hi");
        ASSERT_EQ(errorToasts().size(), 1u);
        EXPECT_EQ(errorToasts()[0].title, LocalizedText::messageSaveFail.value());
        EXPECT_NE(errorToasts()[0].subtitle.find("disk says no"), std::string::npos);
        EXPECT_EQ(storedConversations(), c.conversationsWhileRefused);
        EXPECT_EQ(storedMessages(), 0);
        // Still in memory, and the reply goes out as usual.
        EXPECT_EQ(conversation->messages.front(), message);
        EXPECT_TRUE(loopback.server.waitForRequests(requestsBefore + 1));

        accept();
        finishReply();
        // The reply's save stored what had been refused, in order.
        EXPECT_EQ(storedConversations(), 1);
        EXPECT_EQ(storedMessages(), 2);
        EXPECT_EQ(count("SELECT count(*) FROM chatMessage WHERE id = '" + message->id +
                        "' AND content = 'Hi'"),
                  1);
        EXPECT_EQ(errorToasts().size(), 1u);
        conversation->messages.clear();
    }
}

TEST_F(SavingTest, AKeptMessageThatFailsAgainShowsNoSecondError) {
    refuse("chatMessage");
    send("Hi");
    EXPECT_EQ(errorToasts().size(), 1u);
    // The reply's save fails, and so does the retry of the kept message:
    // one error, for the reply.
    finishReply();
    EXPECT_EQ(errorToasts().size(), 2u);
    EXPECT_EQ(storedMessages(), 0);

    accept();
    model->replies()->saveMessage(conversation->messages.back());
    EXPECT_EQ(storedMessages(), 2);
    EXPECT_EQ(errorToasts().size(), 2u);
}

TEST_F(SavingTest, ADeletedMessageThatWasRefusedDoesNotComeBack) {
    refuse("chatMessage");
    const auto message = send("Hi");
    finishReply();
    model->replies()->deleteMessage(message, conversation);
    accept();
    send("Again");
    finishReply();
    EXPECT_EQ(count("SELECT count(*) FROM chatMessage WHERE id = '" + message->id + "'"), 0);
    // The first reply, the new message and its reply.
    EXPECT_EQ(storedMessages(), 3);
}

TEST_F(SavingTest, QuittingTriesOnceMoreToStoreWhatWasRefused) {
    refuse("chatMessage");
    send("Hi");
    finishReply();
    accept();
    ChatEngineLifetime lifetime(loopback.session, std::move(model));
    lifetime.shutDown();
    EXPECT_EQ(storedMessages(), 2);
}

}  // namespace
}  // namespace morlane
