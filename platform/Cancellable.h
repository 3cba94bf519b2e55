#pragma once

#include <atomic>
#include <functional>
#include <utility>

namespace morlane {

// An owned handle to something that can be stopped: a subscription, an
// observer, a timer. The stop action runs once, when `cancel` is called or
// when the handle goes, whichever comes first. Move-only, so exactly one owner
// decides how long the thing lives.
//
// `cancel` may be called on any thread, also while another thread calls it:
// the action still runs exactly once. The stop actions the platform hands out
// (timers, observers, subscriptions) are safe on any thread for that reason;
// a timer cancelled while it fires on the main thread may finish that run,
// but does not start another. Moving or destroying the handle itself is the
// owner's business and must not race with other use of it.
class [[nodiscard]] Cancellable {
public:
    Cancellable() = default;
    explicit Cancellable(std::function<void()> onCancel)
        : onCancel_(std::move(onCancel)), pending_(static_cast<bool>(onCancel_)) {}
    ~Cancellable() { cancel(); }

    Cancellable(Cancellable&& other) noexcept
        : onCancel_(std::move(other.onCancel_)), pending_(other.pending_.exchange(false)) {
        other.onCancel_ = {};
    }
    Cancellable& operator=(Cancellable&& other) noexcept {
        if (this != &other) {
            cancel();
            onCancel_ = std::move(other.onCancel_);
            other.onCancel_ = {};
            pending_.store(other.pending_.exchange(false));
        }
        return *this;
    }
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;

    void cancel() {
        if (!pending_.exchange(false, std::memory_order_acq_rel)) return;
        auto action = std::move(onCancel_);
        onCancel_ = {};
        action();
    }

    // Gives up ownership without stopping: the thing runs on by itself (a
    // one-shot timer nobody needs to stop, for instance).
    void detach() {
        if (pending_.exchange(false, std::memory_order_acq_rel)) onCancel_ = {};
    }

    bool isActive() const { return pending_.load(std::memory_order_acquire); }

private:
    std::function<void()> onCancel_;
    std::atomic<bool> pending_ = false;
};

}  // namespace morlane
