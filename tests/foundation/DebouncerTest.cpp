/*
 * Checks three small tools: a debouncer that delays an action until calls pause, a value guarded
 * by a lock, and a subset test on sequences. The debouncer runs on a manual scheduler whose clock
 * moves by `advance`, so its waits take no real time and can be checked just before and at the due
 * moment. The lock is tried with real threads, and the subset test with a table of cases.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Atomic.h"
#include "foundation/Debouncer.h"
#include "foundation/Sequence.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

using test::ManualScheduler;

TEST(Debouncer, OnlyTheLastOfABurstRunsOneIntervalAfterIt) {
    ManualScheduler scheduler;
    Debouncer debouncer(scheduler, 1.0);
    std::vector<int> stored;
    // Not completed before the first call either: the flag turns true when a due action has run.
    EXPECT_FALSE(debouncer.isCompleted());
    for (int size : {13, 14, 15}) {
        // `size` is captured by value because the action runs after the loop variable is gone.
        debouncer.call(false, [&stored, size] { stored.push_back(size); });
        scheduler.advance(0.4);
    }
    // 1.2 s after the first call, 0.4 s after the third.
    EXPECT_TRUE(stored.empty());
    EXPECT_FALSE(debouncer.isCompleted());
    // The calls came at 0, 0.4 and 0.8 s, so the third is due at 1.8 s. This step stops at 1.79 s
    // and the next one reaches it.
    scheduler.advance(0.59);
    EXPECT_TRUE(stored.empty());
    scheduler.advance(0.01);
    EXPECT_EQ(stored, std::vector<int>{15});
    EXPECT_TRUE(debouncer.isCompleted());
    // A long wait shows that the replaced calls for 13 and 14 do not run late.
    scheduler.advance(5);
    EXPECT_EQ(stored, std::vector<int>{15});
}

TEST(Debouncer, CallsFurtherApartThanTheIntervalEachRun) {
    ManualScheduler scheduler;
    Debouncer debouncer(scheduler, 0.5);
    std::vector<int> runs;
    debouncer.call(false, [&] { runs.push_back(1); });
    scheduler.advance(0.5);
    debouncer.call(false, [&] { runs.push_back(2); });
    EXPECT_FALSE(debouncer.isCompleted()) << "a new call starts a new wait";
    scheduler.advance(0.5);
    EXPECT_EQ(runs, (std::vector<int>{1, 2}));
}

TEST(Debouncer, RunAtOnceRunsNowAndAgainWhenDue) {
    ManualScheduler scheduler;
    Debouncer debouncer(scheduler, 1.0);
    std::vector<std::string> runs;
    debouncer.call(true, [&] { runs.push_back("a"); });
    EXPECT_EQ(runs, std::vector<std::string>{"a"});
    EXPECT_FALSE(debouncer.isCompleted());
    scheduler.advance(1.0);
    EXPECT_EQ(runs, (std::vector<std::string>{"a", "a"}));

    // A newer call replaces the due run, not the one that already happened.
    debouncer.call(true, [&] { runs.push_back("b"); });
    // "b" has already run once, inside its own call. This call takes the place of its second run,
    // so "b" appears once and "c" follows when due.
    debouncer.call(false, [&] { runs.push_back("c"); });
    scheduler.advance(1.0);
    EXPECT_EQ(runs, (std::vector<std::string>{"a", "a", "b", "c"}));
}

TEST(Debouncer, ThePendingActionOutlivesTheDebouncer) {
    ManualScheduler scheduler;
    int stored = 0;
    {
        Debouncer debouncer(scheduler, 1.0);
        // The debouncer is destroyed before the action is due. `stored` lives outside the block,
        // so the reference the action holds is still valid when it runs.
        debouncer.call(false, [&] { stored = 17; });
    }
    scheduler.advance(1.0);
    EXPECT_EQ(stored, 17) << "the last slider value is kept when the pane closes";
}

TEST(Atomic, ReadsReplacesAndChangesUnderItsLock) {
    Atomic<std::map<std::string, int>> bookmarks;
    EXPECT_TRUE(bookmarks.value().empty());
    bookmarks.setValue({{"a", 1}});
    EXPECT_EQ(bookmarks.value().at("a"), 1);

    constexpr int perThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop changes it while the threads run. It makes the
        // keys distinct, such as "2/37", so a lost addition shows up as a missing entry.
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                bookmarks.mutate(
                    [&](auto& map) { map[std::to_string(t) + "/" + std::to_string(i)] = i; });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // The entry "a" set above counts too: 1 + 4 * 500 = 2001.
    EXPECT_EQ(bookmarks.value().size(), 1u + 4 * perThread) << "no addition lost";
    // `mutate` hands back what its closure returns, here the size read under the lock.
    EXPECT_EQ(bookmarks.mutate([](auto& map) { return map.size(); }), 1u + 4 * perThread);
}

TEST(Sequence, SubsetIgnoresOrderAndRepeats) {
    struct Case {
        std::vector<std::string> sequence;
        std::vector<std::string> list;
        bool expected;
    };
    // An empty sequence is a subset of any list, even an empty one. Repeats count once, so two
    // "png" need only one in the list, and letter case matters.
    const std::vector<Case> cases = {
        {{}, {}, true},
        {{}, {"png"}, true},
        {{"png"}, {}, false},
        {{"png", "jpg"}, {"jpg", "gif", "png"}, true},
        {{"png", "png", "jpg"}, {"jpg", "png"}, true},
        {{"png", "pdf"}, {"jpg", "png"}, false},
        {{"PNG"}, {"png"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSubset(c.sequence, c.list), c.expected)
            << c.sequence.size() << " elements in " << c.list.size();
    }
}

}  // namespace
}  // namespace morlane
