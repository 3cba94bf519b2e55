/*
 * Checks that a Cancellable runs its stop action at most once, whether cancelled by racing
 * threads, moved, replaced, detached or dropped.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Cancellable.h"

namespace morlane {
namespace {

TEST(Cancellable, CancelledFromManyThreadsAtOnceItStopsOnce) {
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> stops = 0;
        Cancellable handle([&] { ++stops; });
        std::atomic<bool> go = false;
        std::vector<std::thread> cancellers;
        for (int t = 0; t < 4; ++t) {
            cancellers.emplace_back([&] {
                while (!go) std::this_thread::yield();
                handle.cancel();
            });
        }
        go = true;
        for (auto& canceller : cancellers) canceller.join();
        ASSERT_EQ(stops, 1) << "round " << round;
        EXPECT_FALSE(handle.isActive());
    }
}

TEST(Cancellable, MovedDetachedOrDroppedItStopsAtMostOnce) {
    int stops = 0;
    {
        Cancellable first([&] { ++stops; });
        Cancellable second = std::move(first);
        EXPECT_FALSE(first.isActive());
        EXPECT_TRUE(second.isActive());
        first.cancel();
        EXPECT_EQ(stops, 0);
        Cancellable third([&] { stops += 10; });
        third = std::move(second);  // the replaced handle stops its own thing
        EXPECT_EQ(stops, 10);
    }
    // The scope's end drops third, which now holds the first action: 10 + 1 = 11. The moved-from
    // handles add nothing.
    EXPECT_EQ(stops, 11);
    Cancellable detached([&] { ++stops; });
    detached.detach();
    // Detaching gave up the action, so cancelling afterwards leaves the count at 11.
    detached.cancel();
    EXPECT_EQ(stops, 11);
}

}  // namespace
}  // namespace morlane
