/*
 * Checks what a page does once a streamed reply ends: it is told to stop, waits half a second of
 * virtual time, then stores the reply and releases it. A test first gives the loopback server its
 * answer, opens a conversation, which adds a page to the shared `drivers` list, and then sends. It
 * pumps the scheduler until the network result has arrived, and moves the manual clock by exact
 * amounts to reach or stay short of the save. The pages record stops, followed and released
 * replies, errors and waiting saves, and these records are compared with the rows in the database.
 */
#include "engine/ReplyDuties.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ConversationDriver.h"
#include "engine/ChatReplies.h"

namespace morlane {
namespace {

using test::chatPath;
using test::chunkEvent;
using test::ConversationDriver;
using test::replyEvents;
using Reply = test::LoopbackServer::Reply;
using MessagePtr = std::shared_ptr<ChatMessage>;

// A page's duties toward its replies against the real engine, a loopback AI
// server and a database file, on virtual time.
class ReplyDutiesTest : public test::ConversationFixture {
protected:
    void SetUp() override { startReadyToChat(); }

    // Sends `text`; the placeholder reply it gets.
    MessagePtr ask(const std::shared_ptr<ChatConversation>& conversation, const std::string& text) {
        send(conversation, text);
        // The placeholder is already last in the list when the send returns, and the stream later
        // fills this same object, so a test can watch its content through the pointer.
        return conversation->messages.back();
    }

    // Each asked text is answered by a reply that says "<text> done"; a text
    // starting with "hold" keeps the connection open after its chunk, one
    // starting with "fail" gets a server error.
    void answerByText() {
        loopback.server.route("POST", chatPath, [](const test::LoopbackServer::Request& request) {
            const auto body = nlohmann::json::parse(request.body);
            // The request carries the earlier messages too; only the last one is the question just
            // asked, so after "one" a request for "hold two" is answered as "hold two".
            const std::string asked = body["messages"].back()["content"];
            if (asked.starts_with("fail"))
                return Reply::json(R"({"error":{"message":"overloaded","type":"server_error",)"
                                   R"("param":null,"code":null}})",
                                   503);
            if (!asked.starts_with("hold")) return Reply::events(replyEvents({asked + " done"}));
            // A lone chunk and a stalled connection leave the reply unfinished, so it stays
            // loading until a test stops it.
            Reply reply = Reply::events({chunkEvent(asked + " done")});
            reply.stallAfterPieces = true;
            return reply;
        });
    }

    // The reply is complete and has left the loading messages.
    [[nodiscard]] bool ended(const MessagePtr& reply) {
        // The loading map is keyed by conversation, so this also waits while a different reply of
        // the same conversation is still loading.
        return scheduler.pumpUntil([&] {
            return reply->isLoaded &&
                   !model->replies()->loadingMessages().value().contains(reply->conversationId);
        });
    }
    // Stored replies that begin with this text (a stopped reply ends in a
    // space).
    std::int64_t stored(const std::string& content) {
        // Counts over all conversations of the test, so cases that share a database need distinct
        // texts or a count that grows. The text goes into the pattern as it is and must hold no
        // quotes or LIKE wildcards.
        return count("SELECT count(*) FROM chatMessage WHERE content LIKE '" + content +
                     "%' AND isLoaded = 1");
    }
};

TEST_F(ReplyDutiesTest, AnEndedReplyIsStoppedAndStoredHalfASecondLater) {
    answerByText();
    auto conversation = openConversation();
    const auto reply = ask(conversation, "one");
    ASSERT_TRUE(scheduler.pumpUntil([&] { return drivers[0]->stops == 1; }));
    EXPECT_EQ(drivers[0]->followed, std::vector{reply});
    EXPECT_EQ(stored("one done"), 0);

    // At 0.4 of the 0.5 seconds the save is still due, and the page goes on following the ended
    // reply; the further 0.1 below completes the wait.
    scheduler.manual.advance(0.4);
    EXPECT_EQ(stored("one done"), 0);
    EXPECT_EQ(drivers[0]->duties().followedReply(), reply);
    scheduler.manual.advance(0.1);
    EXPECT_EQ(stored("one done"), 1);
    EXPECT_EQ(drivers[0]->released, std::vector{reply});
    EXPECT_EQ(drivers[0]->duties().followedReply(), nullptr);
}

TEST_F(ReplyDutiesTest, ANewReplyWithinHalfASecondIsFollowedAndEachReplyIsStored) {
    answerByText();
    auto conversation = openConversation();
    const auto first = ask(conversation, "one");
    ASSERT_TRUE(scheduler.pumpUntil([&] { return drivers[0]->stops == 1; }));

    // Sent while the first reply's save is still due.
    const auto second = ask(conversation, "hold two");
    ASSERT_TRUE(scheduler.pumpUntil([&] { return second->content == "hold two done"; }));
    EXPECT_EQ(drivers[0]->duties().followedReply(), second);

    scheduler.manual.advance(0.5);
    EXPECT_EQ(stored("one done"), 1);
    // The first reply's save leaves the new reply followed.
    EXPECT_EQ(drivers[0]->duties().followedReply(), second);
    // By the time the first reply is saved the page follows the second, so the first is stored
    // without being released.
    EXPECT_TRUE(drivers[0]->released.empty());

    drivers[0]->stopGenerating();
    scheduler.manual.advance(0.5);
    EXPECT_EQ(stored("hold two done"), 1);
    EXPECT_EQ(drivers[0]->released, std::vector{second});
}

TEST_F(ReplyDutiesTest, RegenerateRightAfterAFailedOrStoppedReplyIsFollowedAndStored) {
    struct Case {
        const char* name;
        std::string asked;
        bool pressStop;
    };
    for (const auto& c : {Case{"failed", "fail once", false}, Case{"stopped", "hold", true}}) {
        SCOPED_TRACE(c.name);
        // Set again for each case, because the previous case ended by replacing the route with the
        // "again" answer.
        answerByText();
        auto conversation = openConversation();
        auto& page = *drivers.back();
        const auto reply = ask(conversation, c.asked);
        if (c.pressStop) {
            ASSERT_TRUE(scheduler.pumpUntil([&] { return reply->content == "hold done"; }));
            page.stopGenerating();
        }
        // At least one stop, not exactly one: the test leaves open how often the page is told.
        ASSERT_TRUE(scheduler.pumpUntil([&] { return page.stops >= 1; }));

        // The server answers the same question differently now.
        loopback.server.route("POST", chatPath, Reply::events(replyEvents({"again"})));
        // The clock has not been advanced since the stop, so the old reply's save is still due
        // when the new one starts.
        model->replies()->regenerateReply(conversation);
        const auto fresh = conversation->messages.back();
        ASSERT_TRUE(ended(fresh));
        scheduler.manual.runPending();
        EXPECT_EQ(page.duties().followedReply(), fresh);
        scheduler.manual.advance(0.5);
        // Looked up by id, since both cases produce the text "again" and a count by text would mix
        // them.
        EXPECT_EQ(count("SELECT count(*) FROM chatMessage WHERE id = '" + fresh->id + "'"), 1);
    }
}

TEST_F(ReplyDutiesTest, AnErrorStopsOnlyThePageOfItsConversation) {
    answerByText();
    auto streaming = openConversation();
    auto failing = openConversation();
    const auto going = ask(streaming, "hold on");
    ASSERT_TRUE(scheduler.pumpUntil([&] { return going->content == "hold on done"; }));
    ask(failing, "fail here");
    ASSERT_TRUE(scheduler.pumpUntil([&] { return !drivers[1]->shownErrors.empty(); }));
    // Lets queued news reach both pages first, so that the checks for no error and no stop on the
    // streaming page mean something.
    scheduler.manual.runPending();

    EXPECT_EQ(drivers[1]->shownErrors, std::vector{ChatError::fail("overloaded")});
    EXPECT_GE(drivers[1]->stops, 1);
    EXPECT_TRUE(drivers[0]->shownErrors.empty());
    EXPECT_EQ(drivers[0]->stops, 0);
    EXPECT_TRUE(model->replies()->chatTasks().contains(streaming->id));
    EXPECT_FALSE(going->isLoaded);

    // The same error map published again (another conversation's news)
    // shows nothing twice.
    const auto shown = drivers[1]->shownErrors.size();
    ask(streaming, "fail too");
    ASSERT_TRUE(scheduler.pumpUntil([&] { return !drivers[0]->shownErrors.empty(); }));
    scheduler.manual.runPending();
    EXPECT_EQ(drivers[1]->shownErrors.size(), shown);
}

TEST_F(ReplyDutiesTest, AReplyDeletedBeforeItsSaveIsNotStoredAgain) {
    answerByText();
    auto conversation = openConversation();
    const auto reply = ask(conversation, "one");
    ASSERT_TRUE(scheduler.pumpUntil([&] { return drivers[0]->stops == 1; }));
    // Nothing has been stored yet, so a row found after the half second could only come from the
    // waiting save.
    model->replies()->deleteMessage(reply, conversation);
    scheduler.manual.advance(0.5);
    EXPECT_EQ(stored("one done"), 0);
}

TEST_F(ReplyDutiesTest, ASaveStillWaitingRunsOnceWhenQuittingOrClosingCannotWait) {
    struct Case {
        const char* what;
        std::function<void(ConversationDriver&)> hurry;
    };
    const std::vector<Case> cases = {
        {"the program quits",
         [](ConversationDriver& page) {
             ASSERT_EQ(page.waitingSaves.size(), 1u);
             // Copied out before the call, because running the save removes its own entry from the
             // map it was read from.
             auto save = page.waitingSaves.begin()->second;
             save();
         }},
        {"the page goes", [](ConversationDriver& page) { page.saveDue(); }},
    };
    answerByText();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto conversation = openConversation();
        ConversationDriver& page = *drivers.back();
        // The page count makes the text differ per case, "ask 1" and then "ask 2", so each count
        // of stored rows sees its own reply only.
        const std::string asked = std::string("ask ") + std::to_string(drivers.size());
        const auto reply = ask(conversation, asked);
        ASSERT_TRUE(scheduler.pumpUntil([&] { return page.stops == 1; }));
        EXPECT_EQ(page.waitingSaves.size(), 1u) << "registered while its timer runs";
        EXPECT_EQ(stored(asked + " done"), 0);

        c.hurry(page);
        EXPECT_EQ(stored(asked + " done"), 1);
        EXPECT_EQ(page.released, std::vector{reply});
        EXPECT_TRUE(page.waitingSaves.empty()) << "a save that ran is not run again at quit";
        // One second goes well past the half second at which the original timer would have fired.
        scheduler.manual.advance(1);
        EXPECT_EQ(page.released.size(), 1u) << "the timer does not save it a second time";
    }
}

TEST_F(ReplyDutiesTest, ASaveRunOnTimeIsNoLongerWaitingForTheQuit) {
    answerByText();
    auto conversation = openConversation();
    ask(conversation, "one");
    ASSERT_TRUE(scheduler.pumpUntil([&] { return drivers[0]->stops == 1; }));
    EXPECT_EQ(drivers[0]->waitingSaves.size(), 1u);
    scheduler.manual.advance(0.5);
    EXPECT_EQ(stored("one done"), 1);
    EXPECT_TRUE(drivers[0]->waitingSaves.empty());
}

TEST_F(ReplyDutiesTest, AReplyStartedInTheTurnOfTheLastOnesEndIsNotStopped) {
    struct Case {
        const char* what;
        std::function<void(const std::shared_ptr<ChatConversation>&)> next;
    };
    const std::vector<Case> cases = {
        {"regenerate", [&](const auto& c) { model->replies()->regenerateReply(c); }},
        {"send", [&](const auto& c) { ask(c, "after"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first request of each case is held open; the next is answered.
        auto asked = std::make_shared<int>(0);
        // The counter is shared through a pointer because the handler's captures are const. The
        // first request reads 0 and is held; the second reads 1 and is answered.
        loopback.server.route("POST", chatPath, [asked](const test::LoopbackServer::Request&) {
            if ((*asked)++ > 0) return Reply::events(replyEvents({"next done"}));
            Reply reply = Reply::events({chunkEvent("hold first done")});
            reply.stallAfterPieces = true;
            return reply;
        });
        auto conversation = openConversation();
        ConversationDriver& page = *drivers.back();
        ask(conversation, "hold first");
        ASSERT_TRUE(scheduler.pumpUntil(
            [&] { return conversation->messages.back()->content == "hold first done"; }));
        // Stopped, and the next reply asked for before the page has heard
        // of the stop.
        page.stopGenerating();
        // Nothing is pumped between the stop and this call, so the page's late news of the stop
        // arrives when the next reply is already there.
        c.next(conversation);
        const auto next = conversation->messages.back();
        ASSERT_TRUE(ended(next));
        EXPECT_TRUE(next->content.starts_with("next done")) << "stopped before it began";
        scheduler.manual.advance(0.5);
        // Each case opens one page and stores one such reply, so 1 is expected after the first
        // case and 2 after the second.
        EXPECT_EQ(stored("next done"), static_cast<std::int64_t>(drivers.size()));
    }
}

TEST_F(ReplyDutiesTest, AGonePageLeavesNoSaveBehind) {
    answerByText();
    auto conversation = openConversation();
    ask(conversation, "one");
    ASSERT_TRUE(scheduler.pumpUntil([&] { return drivers[0]->stops == 1; }));
    const auto timers = scheduler.manual.activeTimers();
    // Destroying the page cancels its timer without saving; a reply that must be kept needs
    // `saveDue` called before that.
    drivers.clear();
    EXPECT_EQ(scheduler.manual.activeTimers(), timers - 1);
    scheduler.manual.advance(1);
    EXPECT_EQ(stored("one done"), 0);
}

}  // namespace
}  // namespace morlane
