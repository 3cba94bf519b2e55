#pragma once

#include <functional>

#include "platform/Cancellable.h"

namespace morlane {

// The main thread's run loop as the core sees it. State of the view models
// changes only on the main thread; work from other threads (transport
// callbacks, keychain jobs) hops over with `post`. Timers fire on the main
// thread too.
//
// The real implementation drives the toolkit's event loop; tests use a
// manual one on virtual time, so a 0.5 s poll or a 1 s debounce runs in
// microseconds.
class Scheduler {
public:
    using Work = std::function<void()>;

    virtual ~Scheduler() = default;

    // Runs `work` later on the main thread, in posting order. Safe from any
    // thread.
    virtual void post(Work work) = 0;

    // Runs `work` once on the main thread after `seconds`. Dropping or
    // cancelling the handle before then means it never runs.
    virtual Cancellable after(double seconds, Work work) = 0;

    // Runs `work` on the main thread every `seconds` (which must be > 0) until
    // the handle is cancelled or dropped.
    virtual Cancellable every(double seconds, Work work) = 0;

    virtual bool isMainThread() const = 0;
};

}  // namespace morlane
