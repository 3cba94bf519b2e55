/*
 * Exercises QtScheduler with real threads and a running Qt event loop: posts and timers have to
 * run on the thread that made the scheduler, keep their order and stay silent once cancelled.
 * Callbacks record into locals of the test, which then turns the loop, with runEventsUntil for
 * something expected or runLoopFor for something that must not happen, and checks the record.
 * Timer handles are kept in variables because dropping one cancels its timer.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "platform/qt/QtScheduler.h"
#include "tests/support/qt/DesktopTools.h"

namespace morlane {
namespace {

// Runs the event loop for a while, so whatever is due has its chance: for
// checks that something does not happen.
void runLoopFor(int ms) {
    // Keeps turning the loop rather than sleeping, since timers fire only while events are
    // processed.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(QtScheduler, PostsFromManyThreadsRunOnTheMainThreadInTheirOrder) {
    QtScheduler scheduler;
    constexpr int threads = 8;
    constexpr int perThread = 500;
    std::vector<std::pair<int, int>> ran;  // main thread only
    std::atomic<int> offMain = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                scheduler.post([&, t, i] {
                    if (!scheduler.isMainThread()) ++offMain;
                    ran.emplace_back(t, i);
                });
            }
        });
    }
    // The main thread waits here without turning its loop, so all 8 * 500 = 4000 posts are made
    // before the first one runs.
    for (auto& poster : posters) poster.join();
    ASSERT_TRUE(test::runEventsUntil([&] { return ran.size() == threads * perThread; }));
    EXPECT_EQ(offMain, 0);
    // Posts of different threads may interleave freely, so order is checked per thread: a thread
    // not seen yet starts at 0, and each index must follow its predecessor by one. A lost, doubled
    // or swapped post breaks that run.
    std::map<int, int> next;
    for (const auto& [thread, index] : ran) {
        EXPECT_EQ(index, next[thread]) << "thread " << thread;
        next[thread] = index + 1;
    }
}

TEST(QtScheduler, PostsFromOneThreadKeepTheirOrderAcrossTheMainThreadsOwn) {
    QtScheduler scheduler;
    std::vector<int> ran;
    // A post made while the queue is being run goes after everything
    // posted before it.
    scheduler.post([&] {
        ran.push_back(1);
        scheduler.post([&] { ran.push_back(3); });
    });
    // Queued before the loop first turns, hence ahead of 3, which is posted only when the first
    // callback runs.
    scheduler.post([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty()) << "a post never runs inside the call";
    ASSERT_TRUE(test::runEventsUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(QtScheduler, AfterRunsOnceOnTheMainThreadNoSooner) {
    QtScheduler scheduler;
    QElapsedTimer clock;
    clock.start();
    int runs = 0;
    qint64 firedAt = -1;
    auto handle = scheduler.after(0.05, [&] {
        ++runs;
        firedAt = clock.elapsed();
        EXPECT_TRUE(scheduler.isMainThread());
    });
    ASSERT_TRUE(test::runEventsUntil([&] { return runs == 1; }));
    // The delay is in seconds, so 0.05 is 50 ms; the check tolerates firing up to 5 ms early.
    EXPECT_GE(firedAt, 45);
    // More than twice the delay, so a timer that wrongly repeated would be counted again.
    runLoopFor(120);
    EXPECT_EQ(runs, 1);
}

TEST(QtScheduler, EveryRepeatsUntilCancelled) {
    QtScheduler scheduler;
    int runs = 0;
    Cancellable handle = scheduler.every(0.01, [&] { ++runs; });
    ASSERT_TRUE(test::runEventsUntil([&] { return runs >= 3; }));
    handle.cancel();
    // One turn of the loop may run the timer more than once, so the count can be past 3 already.
    const int atCancel = runs;
    runLoopFor(80);
    EXPECT_EQ(runs, atCancel);
}

TEST(QtScheduler, CancelledTimersStaySilent) {
    QtScheduler scheduler;
    std::atomic<int> runs = 0;

    // Cancelled on the main thread, dropped, cancelled from another thread,
    // and a repeating timer that cancels itself from inside its own run.
    auto cancelledHere = scheduler.after(0.02, [&] { ++runs; });
    cancelledHere.cancel();
    {
        // The handle dies at the end of this block, and that alone has to cancel the timer.
        auto dropped = scheduler.after(0.02, [&] { ++runs; });
    }
    auto cancelledThere = scheduler.after(0.02, [&] { ++runs; });
    std::thread([&] { cancelledThere.cancel(); }).join();
    int selfRuns = 0;
    // Declared before the timer is made so that the callback can capture it. The callback cannot
    // run before the assignment, as the loop has not turned yet.
    Cancellable self;
    self = scheduler.every(0.01, [&] {
        ++selfRuns;
        self.cancel();
    });
    ASSERT_TRUE(test::runEventsUntil([&] { return selfRuns > 0; }));
    // The cancelled ones never run, nor does the repeating one run again.
    runLoopFor(150);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(selfRuns, 1);
}

TEST(QtScheduler, TimersSetFromAnotherThreadFireOnTheMainThread) {
    QtScheduler scheduler;
    std::atomic<int> onMain = 0, offMain = 0;
    // Lives outside the worker, whose end would otherwise drop the handle and cancel the timer.
    Cancellable handle;
    std::thread([&] {
        handle = scheduler.after(0.01, [&] { (scheduler.isMainThread() ? onMain : offMain)++; });
    }).join();
    // Counting both sides lets a run on the wrong thread end the wait and fail the check below.
    ASSERT_TRUE(test::runEventsUntil([&] { return onMain + offMain == 1; }));
    EXPECT_EQ(onMain, 1);

    // Cancelled on the worker before the main thread even set it up.
    std::atomic<int> late = 0;
    std::thread([&] {
        auto early = scheduler.after(0.01, [&] { ++late; });
        early.cancel();
    }).join();
    runLoopFor(80);
    EXPECT_EQ(late, 0);
}

TEST(QtScheduler, AHandleOutlivingTheSchedulerCancelsHarmlessly) {
    Cancellable survivor;
    int runs = 0;
    {
        QtScheduler scheduler;
        survivor = scheduler.after(0.01, [&] { ++runs; });
    }
    // Well past the 10 ms delay, with the scheduler destroyed before its timer could fire.
    runLoopFor(50);
    survivor.cancel();
    EXPECT_EQ(runs, 0);
}

TEST(QtScheduler, IsMainThreadOnlyOnTheThreadThatMadeIt) {
    QtScheduler scheduler;
    EXPECT_TRUE(scheduler.isMainThread());
    // Starts as true so that only an answer from the other thread can make the check pass.
    bool elsewhere = true;
    std::thread([&] { elsewhere = scheduler.isMainThread(); }).join();
    EXPECT_FALSE(elsewhere);
}

}  // namespace
}  // namespace morlane
