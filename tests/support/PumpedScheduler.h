#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "tests/support/ManualScheduler.h"

namespace morlane::test {

// Virtual time for timers, plus a way to wait (bounded, in real time) for
// work that the transport's thread posts: replies arrive from a real server.
class PumpedScheduler final : public Scheduler {
public:
    void post(Work work) override {
        manual.post(std::move(work));
        std::lock_guard lock(mutex_);
        posted_.notify_all();
    }
    Cancellable after(double seconds, Work work) override {
        return manual.after(seconds, std::move(work));
    }
    Cancellable every(double seconds, Work work) override {
        return manual.every(seconds, std::move(work));
    }
    bool isMainThread() const override { return manual.isMainThread(); }

    // Runs posted work until `done` holds; false when it does not within the
    // limit.
    [[nodiscard]] bool pumpUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            manual.runPending();
            if (done()) return true;
            std::unique_lock lock(mutex_);
            if (!posted_.wait_until(lock, deadline, [&] { return manual.pendingPosts() > 0; }))
                return done();
        }
    }

    // As pumpUntil, for work that also needs another loop turned (the
    // toolkit's event loop for widgets that follow the engine): `turn` runs
    // after the posted work, before each look at `done`.
    [[nodiscard]] bool pumpTurningUntil(
        const std::function<bool()>& done, const std::function<void()>& turn,
        std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            manual.runPending();
            turn();
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            // The other loop's work does not wake this one: look again soon.
            pumpFor(std::chrono::milliseconds(5));
        }
    }

    // As pumpUntil, for work that also waits on timers paced a frame
    // (`frame` seconds) apart, such as a streamed reply applied once a frame:
    // each frame of real time that passes without posted work moves virtual
    // time a frame on, so virtual time never runs ahead of real time.
    [[nodiscard]] bool pumpFramesUntil(const std::function<bool()>& done, double frame,
                                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        const auto pause = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::duration<double>(frame));
        while (true) {
            manual.runPending();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            bool posted = false;
            {
                std::unique_lock lock(mutex_);
                posted = posted_.wait_for(lock, pause, [&] { return manual.pendingPosts() > 0; });
            }
            if (!posted) manual.advance(frame);
        }
    }

    // Runs posted work for `span` of real time: for checks that nothing
    // (more) happens, and for waits on state that announces no change.
    void pumpFor(std::chrono::milliseconds span) {
        const auto deadline = std::chrono::steady_clock::now() + span;
        while (true) {
            manual.runPending();
            std::unique_lock lock(mutex_);
            if (!posted_.wait_until(lock, deadline, [&] { return manual.pendingPosts() > 0; }))
                return;
        }
    }

    ManualScheduler manual;

private:
    std::mutex mutex_;
    std::condition_variable posted_;
};

}  // namespace morlane::test
