/*
 * Drives an AssistantRunPoll against a loopback server and checks how often it asks, when it ends
 * and what it reports. The fixture scripts the server's answers, starts a poll and moves a manual
 * scheduler on, so ticks happen in virtual time while answers arrive in real time; a test has to
 * wait for an answer before it judges its effect. Calls are counted in the service wrapper and
 * requests at the server, and results gather in a list that belongs to the fixture.
 */
#include "engine/AssistantRunPoll.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AssistantServerSupport.h"

namespace morlane {
namespace {

using test::Gate;
using test::LoopbackServer;
using test::runJson;
using test::ScriptedReplies;
using Reply = LoopbackServer::Reply;

// Matches the default ids of startPoll() and runJson(). A poll started with other ids needs its
// own path scripted.
constexpr auto polledRunPath = "/v1/threads/thread_1/runs/run_1";

class AssistantRunPollTest : public ::testing::Test {
protected:
    // Gives one answer per request, the last one repeating. Scripting the same path again begins a
    // new sequence at its first answer, which the tests that loop over cases count on.
    void script(std::vector<Reply> replies, const std::string& path = polledRunPath) {
        remote.server.route("GET", path, ScriptedReplies(std::move(replies)).handler());
    }

    // The completion writes into the fixture and tags the result with its run id, so that the ends
    // of several polls can be told apart. The caller has to keep the returned pointer, because a
    // dropped poll stops ticking.
    std::shared_ptr<AssistantRunPoll> startPoll(const std::string& thread = "thread_1",
                                                const std::string& run = "run_1") {
        return AssistantRunPoll::start(
            scheduler, service, thread, run,
            [this, run](Result<RunResult> result) { ends.emplace_back(run, std::move(result)); });
    }

    // One tick of the timer and the answer of the poll it sends. The answer
    // can come in while the advance is still running posted work, and is
    // then taken there: what is waited for is the poll having taken it.
    void tickAndAnswer() {
        // Comparing with the count from before the tick shows that one interval sends exactly one
        // poll. A failed ASSERT leaves this helper but not the test, so a caller that must stop
        // too wraps the call in ASSERT_NO_FATAL_FAILURE.
        const int before = service->retrieves;
        scheduler.advance(AssistantRunPoll::interval);
        ASSERT_EQ(service->retrieves, before + 1);
        ASSERT_TRUE(test::settle(scheduler, [&] { return !poll->isWaiting(); }));
    }

    // Absent both when there is no such end and when the end is an error, so a comparison with a
    // status fails instead of reading a missing value.
    std::optional<RunResult::Status> endStatus(std::size_t i = 0) const {
        if (ends.size() <= i || !ends[i].second.isSuccess()) return std::nullopt;
        return ends[i].second.value().status;
    }

    // The order of these members matters: service is built from remote, and destruction runs in
    // reverse, so poll goes first, while the list its completion writes to and the scheduler still
    // exist.
    test::ManualScheduler scheduler;
    test::AssistantServer remote;
    std::shared_ptr<test::CountingService> service =
        std::make_shared<test::CountingService>(remote.service);
    std::vector<std::pair<std::string, Result<RunResult>>> ends;
    std::shared_ptr<AssistantRunPoll> poll;
};

TEST_F(AssistantRunPollTest, FollowsTheRunUntilItCompletes) {
    script({Reply::json(runJson("queued")), Reply::json(runJson("in_progress")),
            Reply::json(runJson("in_progress")), Reply::json(runJson("completed"))});
    poll = startPoll();
    for (int i = 0; i < 3; ++i) {
        tickAndAnswer();
        EXPECT_TRUE(ends.empty());
        EXPECT_TRUE(poll->isActive());
    }
    tickAndAnswer();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(endStatus(), RunResult::Status::completed);
    EXPECT_FALSE(poll->isActive());

    scheduler.advance(5);
    EXPECT_EQ(service->retrieves, 4);
    EXPECT_EQ(remote.count("GET", polledRunPath), 4u);
    EXPECT_EQ(scheduler.activeTimers(), 0u);
}

// Cancelling counts as an end too: the poll does not stay on to see the run become cancelled.
TEST_F(AssistantRunPollTest, EndsAtTheFirstStatusThatIsNeitherQueuedNorInProgress) {
    struct Case {
        const char* status;
        RunResult::Status expected;
    };
    const std::vector<Case> cases = {
        {"requires_action", RunResult::Status::requiresAction},
        {"expired", RunResult::Status::expired},
        {"cancelled", RunResult::Status::cancelled},
        {"cancelling", RunResult::Status::cancelling},
        {"failed", RunResult::Status::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ends.clear();
        // The count carries over between cases. Without this reset the second case would end with
        // 4 retrieves where 2 are expected.
        service->retrieves = 0;
        script({Reply::json(runJson("in_progress")), Reply::json(runJson(c.status))});
        poll = startPoll();
        tickAndAnswer();
        tickAndAnswer();
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(endStatus(), c.expected);
        scheduler.advance(3);
        EXPECT_EQ(service->retrieves, 2);
    }
}

TEST_F(AssistantRunPollTest, SkipsTicksWhileAPollIsInFlight) {
    Gate gate;
    remote.server.route("GET", polledRunPath,
                        gate.handler(ScriptedReplies({Reply::json(runJson("in_progress")),
                                                      Reply::json(runJson("completed"))})
                                         .handler()));
    poll = startPoll();
    scheduler.advance(AssistantRunPoll::interval);
    EXPECT_EQ(service->retrieves, 1);
    // Six more intervals pass with the first answer still held back, and none of them sends a
    // request. They are not made up for later either: the tick after the gate opens sends one
    // poll, which gives 2 requests in all.
    scheduler.advance(AssistantRunPoll::interval * 6);
    EXPECT_EQ(service->retrieves, 1);

    gate.open();
    ASSERT_TRUE(test::settle(scheduler, [&] { return !poll->isWaiting(); }));
    EXPECT_TRUE(ends.empty());
    tickAndAnswer();
    EXPECT_EQ(endStatus(), RunResult::Status::completed);
    EXPECT_EQ(remote.count("GET", polledRunPath), 2u);
}

// An answer between two failures starts the count of failures again: error, in_progress, error,
// completed still ends as completed. In the last case the script holds a single 503, but the last
// answer repeats, so the polls see queued, 503, 503 and the third one ends with the error.
TEST_F(AssistantRunPollTest, TriesAFailedPollAgainAndEndsOnlyAfterTwoFailuresInARow) {
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        std::optional<RunResult::Status> end;  // absent: ends with the error
    };
    const std::vector<Case> cases = {
        {"one failure, then the answer",
         {Reply::json(runJson("in_progress")), test::errorReply(),
          Reply::json(runJson("completed"))},
         RunResult::Status::completed},
        {"failures apart from each other",
         {test::errorReply(), Reply::json(runJson("in_progress")), test::errorReply(),
          Reply::json(runJson("completed"))},
         RunResult::Status::completed},
        {"a body that is no run counts as a failure",
         {Reply::json(R"({"unexpected":true})"), Reply::json(runJson("completed"))},
         RunResult::Status::completed},
        {"two failures in a row",
         {Reply::json(runJson("queued")), test::errorReply(503)},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ends.clear();
        script(c.replies);
        poll = startPoll();
        while (ends.empty() && service->retrieves < 10) tickAndAnswer();
        ASSERT_EQ(ends.size(), 1u);
        if (c.end) {
            EXPECT_EQ(endStatus(), c.end);
        } else {
            EXPECT_FALSE(ends[0].second.isSuccess());
            EXPECT_TRUE(ends[0].second.errorAs<APIErrorResponse>().has_value());
        }
        EXPECT_FALSE(poll->isActive());
        // The loop above gives up at 10 retrieves so that a poll that never ends cannot hang the
        // test; the next case needs the full allowance.
        service->retrieves = 0;
    }
}

// Without a client each poll fails before its call returns, so the failure
// is posted while the tick is still running: the advance takes it, as it
// takes any answer that comes in that fast.
TEST_F(AssistantRunPollTest, WithoutAClientThePollEndsAfterTwoFailuresThatCameAtOnce) {
    // Has to come before startPoll(), which hands the service to the poll. The helper then reads
    // its counts from this new wrapper as well.
    service = std::make_shared<test::CountingService>(
        std::make_shared<ClientAssistantService>([] { return std::shared_ptr<OpenAIProtocol>(); }));
    poll = startPoll();
    ASSERT_NO_FATAL_FAILURE(tickAndAnswer());
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(poll->isActive());
    ASSERT_NO_FATAL_FAILURE(tickAndAnswer());
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].second.errorAs<NoClientError>().has_value());
    EXPECT_FALSE(poll->isActive());
    EXPECT_TRUE(remote.server.requests().empty());
}

TEST_F(AssistantRunPollTest, AStoppedPollDropsTheAnswerInFlightAndSendsNoMore) {
    Gate gate;
    remote.server.route("GET", polledRunPath, gate.handler([](const auto&) {
        return Reply::json(runJson("completed"));
    }));
    poll = startPoll();
    scheduler.advance(AssistantRunPoll::interval);
    // The request must have reached the server before the stop, or no transfer would be in flight.
    // The held answer is completed, which would show up as an end if the poll still listened.
    ASSERT_TRUE(remote.server.waitForRequests(1));

    poll->stop();
    gate.open();
    // The stopped transfer still reports, as a cancellation; nobody hears it.
    ASSERT_TRUE(test::runNextPost(scheduler));
    EXPECT_TRUE(ends.empty());
    scheduler.advance(5);
    EXPECT_EQ(service->retrieves, 1);
    EXPECT_EQ(scheduler.activeTimers(), 0u);
}

TEST_F(AssistantRunPollTest, ADroppedPollLeavesNoTimerBehind) {
    script({Reply::json(runJson("in_progress"))});
    poll = startPoll();
    tickAndAnswer();
    // The fixture holds the last pointer here. A timer that owned its poll would keep it alive,
    // and the count of active timers would stay at one.
    poll.reset();
    EXPECT_EQ(scheduler.activeTimers(), 0u);
    scheduler.advance(5);
    EXPECT_EQ(service->retrieves, 1);
}

TEST_F(AssistantRunPollTest, PollsOfTwoConversationsRunApart) {
    script({Reply::json(runJson("in_progress")), Reply::json(runJson("completed"))});
    const auto otherPath = "/v1/threads/thread_2/runs/run_2";
    script({Reply::json(runJson("queued", "run_2", "thread_2")),
            Reply::json(runJson("in_progress", "run_2", "thread_2")),
            Reply::json(runJson("completed", "run_2", "thread_2"))},
           otherPath);
    poll = startPoll();
    auto other = startPoll("thread_2", "run_2");

    // Both ticks fall at the same virtual moment; each poll sends its own.
    for (int i = 0; i < 3; ++i) {
        const int before = service->retrieves;
        scheduler.advance(AssistantRunPoll::interval);
        // The first run completes on its second answer and the other on its third, so the three
        // ticks send 2, 2 and 1 polls. The end of one poll must not stop the other.
        EXPECT_EQ(service->retrieves - before, i == 2 ? 1 : 2) << "tick " << i;
        ASSERT_TRUE(
            test::settle(scheduler, [&] { return !poll->isWaiting() && !other->isWaiting(); }));
    }
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].first, "run_1");
    EXPECT_EQ(ends[0].second.value().id, "run_1");
    EXPECT_EQ(ends[1].first, "run_2");
    EXPECT_EQ(ends[1].second.value().threadId, "thread_2");
    EXPECT_EQ(remote.count("GET", polledRunPath), 2u);
    EXPECT_EQ(remote.count("GET", otherPath), 3u);
}

}  // namespace
}  // namespace morlane
