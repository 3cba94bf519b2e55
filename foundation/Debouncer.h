#pragma once

#include <functional>
#include <memory>

#include "platform/Cancellable.h"
#include "platform/Scheduler.h"

namespace morlane {

// Runs only the last of a burst of actions, once `interval` has passed
// without a newer one. Used on the main thread; the actions run there.
class Debouncer {
public:
    using Action = std::function<void()>;

    Debouncer(Scheduler& scheduler, double interval);
    // A pending action still runs when its time comes: the last value of a
    // burst is not lost because its screen closed first.
    ~Debouncer();
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    // Replaces any pending action by `action`, due one interval from now.
    // With `runAtOnce` the action also runs right away (and again when due,
    // unless a newer call replaces it).
    void call(bool runAtOnce, Action action);

    // False from every call until the action that call stored has run.
    bool isCompleted() const { return state_->isCompleted; }
    double interval() const { return interval_; }

private:
    struct State {
        bool isCompleted = false;
    };

    Scheduler& scheduler_;
    double interval_;
    Cancellable workItem_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace morlane
