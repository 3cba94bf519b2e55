/*
 * Holds one delayed action at a time; each call cancels the one before it and schedules its own.
 */
#include "foundation/Debouncer.h"

namespace morlane {

Debouncer::Debouncer(Scheduler& scheduler, double interval)
    : scheduler_(scheduler), interval_(interval) {}

Debouncer::~Debouncer() {
    workItem_.detach();
}

void Debouncer::call(bool runAtOnce, Action action) {
    workItem_.cancel();
    state_->isCompleted = false;
    // The timer may outlive the debouncer, so it owns a copy of the action and holds the state
    // weakly instead of capturing `this`.
    workItem_ = scheduler_.after(interval_, [action, state = std::weak_ptr<State>(state_)] {
        action();
        if (const auto alive = state.lock()) alive->isCompleted = true;
    });
    if (runAtOnce) action();
}

}  // namespace morlane
