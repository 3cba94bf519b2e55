/*
 * Checks the hand-driven clock and job queue that other tests use in place of real time. Timers
 * fire only while advance() moves the clock, and posted work waits until runPending() or advance()
 * runs it. A timer lives as long as its handle unless detached, so the tests keep the handles in
 * variables even where they are not used again.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

using test::ManualScheduler;

TEST(ManualScheduler, RunsTimersInDueOrderAtTheirOwnTime) {
    ManualScheduler scheduler;
    std::vector<std::string> log;
    auto late =
        scheduler.after(0.3, [&] { log.push_back("late@" + std::to_string(scheduler.now())); });
    auto early =
        scheduler.after(0.1, [&] { log.push_back("early@" + std::to_string(scheduler.now())); });
    auto tie = scheduler.after(0.1, [&] { log.push_back("tie"); });

    scheduler.advance(0.05);
    EXPECT_TRUE(log.empty());
    scheduler.advance(0.5);
    // One step goes from 0.05 to 0.55, yet each callback sees its own due time as now(). Timers
    // due together run in the order they were set.
    EXPECT_EQ(log, (std::vector<std::string>{"early@0.100000", "tie", "late@0.300000"}));
    EXPECT_DOUBLE_EQ(scheduler.now(), 0.55);
    EXPECT_EQ(scheduler.activeTimers(), 0u);
}

TEST(ManualScheduler, RepeatingTimerFiresOncePerIntervalUntilCancelled) {
    ManualScheduler scheduler;
    int fired = 0;
    auto poll = scheduler.every(0.5, [&] { ++fired; });
    // Ten additions of 0.1 come to slightly less than 1.0 in binary floating point, and the second
    // tick must fire all the same.
    for (int i = 0; i < 10; ++i) scheduler.advance(0.1);  // no drift at 1.0 s
    EXPECT_EQ(fired, 2);
    // The clock reaches 2.49: ticks at 1.5 and 2.0 make four, and the one at 2.5 is not yet due.
    scheduler.advance(1.49);
    EXPECT_EQ(fired, 4);
    poll.cancel();
    scheduler.advance(5);
    EXPECT_EQ(fired, 4);
    EXPECT_EQ(scheduler.activeTimers(), 0u);
}

TEST(ManualScheduler, DroppingTheHandleCancels) {
    ManualScheduler scheduler;
    bool ran = false;
    {
        auto handle = scheduler.after(1, [&] { ran = true; });
    }
    scheduler.advance(2);
    EXPECT_FALSE(ran);

    auto detached = scheduler.after(1, [&] { ran = true; });
    detached.detach();
    scheduler.advance(1);
    EXPECT_TRUE(ran);
}

TEST(ManualScheduler, TimerMayCancelItselfOrSetAnother) {
    ManualScheduler scheduler;
    int ticks = 0;
    std::vector<double> follow;
    // Declared ahead of the timers because the callbacks assign and cancel them.
    Cancellable poll;
    Cancellable next;
    poll = scheduler.every(0.5, [&] {
        if (++ticks == 2) {
            poll.cancel();
            next = scheduler.after(0.25, [&] { follow.push_back(scheduler.now()); });
        }
    });
    scheduler.advance(3);
    EXPECT_EQ(ticks, 2);
    // The second tick comes at 1.0, so the new timer is due at 1.25, still within the same
    // advance().
    EXPECT_EQ(follow, (std::vector<double>{1.25}));
}

TEST(ManualScheduler, PostedWorkWaitsForRunPendingAndRunsInOrder) {
    ManualScheduler scheduler;
    std::vector<int> order;
    scheduler.post([&] {
        order.push_back(1);
        // Posted while the queue is running, it goes behind job 2 but still runs in the same
        // runPending().
        scheduler.post([&] { order.push_back(3); });
    });
    scheduler.post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    scheduler.runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualScheduler, WorkPostedFromAnotherThreadRunsOnTheMainThread) {
    ManualScheduler scheduler;
    bool onMain = false;
    bool workerIsMain = true;
    std::thread worker([&] {
        workerIsMain = scheduler.isMainThread();
        scheduler.post([&] { onMain = scheduler.isMainThread(); });
    });
    // Joining first makes the worker's plain bool readable here and guarantees that the job is
    // posted.
    worker.join();
    EXPECT_FALSE(workerIsMain);
    // Advancing by nothing still runs posted work.
    scheduler.advance(0);
    EXPECT_TRUE(onMain);
}

TEST(ManualScheduler, RejectsARepeatingTimerWithoutInterval) {
    ManualScheduler scheduler;
    EXPECT_THROW(auto h = scheduler.every(0, [] {}), std::invalid_argument);
}

}  // namespace
}  // namespace morlane
