/*
 * Holds posted work and timers under one mutex and runs them only from runPending and advance,
 * with the mutex released so that work may itself post, set or cancel. A timer sits in two maps,
 * by due time and by id, which change together.
 */
#include "tests/support/ManualScheduler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace morlane::test {

ManualScheduler::ManualScheduler() : mainThread_(std::this_thread::get_id()) {}

ManualScheduler::Ticks ManualScheduler::ticks(double seconds) {
    // Rounds to the nearest microsecond, so 0.1 gives 100000; negative spans become 0.
    return std::max<Ticks>(0, std::llround(seconds * kTicksPerSecond));
}

void ManualScheduler::post(Work work) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
}

Cancellable ManualScheduler::after(double seconds, Work work) {
    return schedule(ticks(seconds), 0, std::move(work));
}

Cancellable ManualScheduler::every(double seconds, Work work) {
    const Ticks interval = ticks(seconds);
    // An interval that rounds to 0 would fall due again at the same instant, and advance would
    // never end.
    if (interval <= 0) throw std::invalid_argument("a repeating timer needs a positive interval");
    return schedule(interval, interval, std::move(work));
}

bool ManualScheduler::isMainThread() const {
    return std::this_thread::get_id() == mainThread_;
}

Cancellable ManualScheduler::schedule(Ticks delay, Ticks interval, Work work) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextOrder_++;
    const Key key{now_ + delay, id};
    queue_.emplace(key, id);
    timers_.emplace(id, std::pair{key, Timer{std::move(work), interval}});
    std::weak_ptr<bool> alive = alive_;
    return Cancellable([this, alive, id] {
        // A handle may outlive the scheduler, and a fired one-shot timer is no longer found;
        // either way cancelling does nothing.
        if (alive.expired()) return;
        std::lock_guard lock(mutex_);
        auto found = timers_.find(id);
        if (found == timers_.end()) return;
        queue_.erase(found->second.first);
        timers_.erase(found);
    });
}

void ManualScheduler::runPending() {
    for (;;) {
        Work work;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty()) return;
            work = std::move(posted_.front());
            posted_.pop_front();
        }
        work();
    }
}

bool ManualScheduler::runNextTimerDueBy(Ticks limit) {
    std::uint64_t id = 0;
    Work work;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty() || queue_.begin()->first.first > limit) return false;
        auto [key, timerId] = *queue_.begin();
        queue_.erase(queue_.begin());
        id = timerId;
        now_ = key.first;
        auto& [currentKey, timer] = timers_.at(id);
        // Copied, since a repeating timer needs its work again and the work may cancel its own
        // timer.
        work = timer.work;
        if (timer.interval > 0) {
            // Counted from the due time, so the period does not drift; the id stays, so the handle
            // still works.
            currentKey = Key{key.first + timer.interval, nextOrder_++};
            queue_.emplace(currentKey, id);
        } else {
            timers_.erase(id);
        }
    }
    work();
    return true;
}

void ManualScheduler::advance(double seconds) {
    // With a timer every 0.4 s, advance(1) from 0 runs it at 0.4 and 0.8 and leaves 1.2 queued.
    const Ticks target = now_ + ticks(seconds);
    runPending();
    while (runNextTimerDueBy(target)) runPending();
    now_ = target;
    runPending();
}

std::size_t ManualScheduler::activeTimers() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

std::size_t ManualScheduler::pendingPosts() const {
    std::lock_guard lock(mutex_);
    return posted_.size();
}

}  // namespace morlane::test
