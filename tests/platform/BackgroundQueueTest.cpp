/*
 * Runs real jobs on a BackgroundQueue and checks which threads they use and that a throwing job
 * does not end the work.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/BackgroundQueue.h"
#include "tests/support/CapturedConsole.h"

namespace morlane {
namespace {

// Counts finished jobs and lets the test wait for them, bounded.
struct Finished {
    // Guards count and threads, which the queue's threads write while the test's thread reads
    // them.
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    std::set<std::thread::id> threads;

    void note() {
        std::lock_guard lock(mutex);
        ++count;
        threads.insert(std::this_thread::get_id());
        changed.notify_all();
    }
    [[nodiscard]] bool waitFor(int n) {
        std::unique_lock lock(mutex);
        // The predicate is tested before sleeping, so jobs that finished before this call still
        // count; false means the time ran out.
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return count >= n; });
    }
};

TEST(BackgroundQueue, RunsEveryJobOffTheCallingThreadOnItsOwnThreads) {
    // Declared before the queue, so it is destroyed after it.
    Finished finished;
    BackgroundQueue queue(3);
    for (int i = 0; i < 40; ++i) queue.run([&] { finished.note(); });
    ASSERT_TRUE(finished.waitFor(40));
    std::lock_guard lock(finished.mutex);
    EXPECT_EQ(finished.threads.count(std::this_thread::get_id()), 0u);
    // An upper bound only, since one quick thread may take several jobs.
    EXPECT_LE(finished.threads.size(), 3u);
}

TEST(BackgroundQueue, AJobThatThrowsIsWrittenDownAndTheNextStillRuns) {
    Finished finished;
    const std::string console = test::capturedConsole([&] {
        // With a single thread, the second job can only finish if that thread outlives the
        // exception.
        BackgroundQueue queue(1);
        queue.run([] { throw std::runtime_error("disk on fire"); });
        queue.run([&] { finished.note(); });
        ASSERT_TRUE(finished.waitFor(1));
    });
    EXPECT_NE(console.find("disk on fire"), std::string::npos) << console;
}

}  // namespace
}  // namespace morlane
