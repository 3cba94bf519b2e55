#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Scheduler.h"

namespace morlane::test {

// A scheduler on virtual time. Nothing runs until the test says so:
// `runPending` runs posted work; `advance` moves the clock, running posted
// work and every timer that falls due, in due-time order (ties in the order
// they were set). The thread that creates it is the main thread.
class ManualScheduler final : public Scheduler {
public:
    ManualScheduler();

    void post(Work work) override;
    Cancellable after(double seconds, Work work) override;
    Cancellable every(double seconds, Work work) override;
    bool isMainThread() const override;

    // Runs posted work, including work posted by that work, until none is left.
    void runPending();

    // Moves virtual time forward by `seconds`.
    void advance(double seconds);

    double now() const { return static_cast<double>(now_) / kTicksPerSecond; }
    // Timers set and not yet cancelled or fired.
    std::size_t activeTimers() const;
    std::size_t pendingPosts() const;

private:
    // Time is kept in whole microseconds so that ten advances of 0.1 s land
    // exactly on a 1 s timer.
    using Ticks = std::int64_t;
    static constexpr double kTicksPerSecond = 1e6;
    static Ticks ticks(double seconds);

    struct Timer {
        Work work;
        Ticks interval = 0;  // 0 for a one-shot timer
    };
    using Key = std::pair<Ticks, std::uint64_t>;  // due time, order of setting

    Cancellable schedule(Ticks delay, Ticks interval, Work work);
    [[nodiscard]] bool runNextTimerDueBy(Ticks limit);

    std::thread::id mainThread_;
    Ticks now_ = 0;
    std::uint64_t nextOrder_ = 0;
    mutable std::mutex mutex_;
    std::deque<Work> posted_;
    // Each timer's current key, by id, so a handle can find and remove it.
    std::map<Key, std::uint64_t> queue_;
    std::map<std::uint64_t, std::pair<Key, Timer>> timers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace morlane::test
