#pragma once

#include <functional>
#include <utility>

namespace morlane {

// An owned handle to something that can be stopped: a subscription, an
// observer, a timer. The stop action runs once, when `cancel` is called or
// when the handle goes, whichever comes first. Move-only, so exactly one owner
// decides how long the thing lives.
class [[nodiscard]] Cancellable {
public:
    Cancellable() = default;
    explicit Cancellable(std::function<void()> onCancel) : onCancel_(std::move(onCancel)) {}
    ~Cancellable() { cancel(); }

    Cancellable(Cancellable&& other) noexcept : onCancel_(std::exchange(other.onCancel_, {})) {}
    Cancellable& operator=(Cancellable&& other) noexcept {
        if (this != &other) {
            cancel();
            onCancel_ = std::exchange(other.onCancel_, {});
        }
        return *this;
    }
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;

    void cancel() {
        if (auto action = std::exchange(onCancel_, {})) action();
    }

    // Gives up ownership without stopping: the thing runs on by itself (a
    // one-shot timer nobody needs to stop, for instance).
    void detach() { onCancel_ = {}; }

    bool isActive() const { return static_cast<bool>(onCancel_); }

private:
    std::function<void()> onCancel_;
};

}  // namespace morlane
