#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "platform/Scheduler.h"

namespace morlane {

class Task;

// The end of an asynchronous operation: null for success, else its error.
// Only the first call counts; any thread may make it.
using TaskCompletion = std::function<void(std::exception_ptr)>;
// Work that ends later, by calling `done` once. Throwing instead counts as
// failing with that error.
using TaskOperation = std::function<void(const Task& task, TaskCompletion done)>;
using TaskErrorHandler = std::function<void(std::exception_ptr)>;

// The handle of a task started by `runTask`: the caller may keep it to
// cancel the task, or drop it. Cancelling is a request: the task's work sees
// it through `isCancelled` and its cancel handlers and may end early.
class Task {
public:
    Task() = default;

    void cancel() const;
    bool isCancelled() const;
    // Runs `handler` when the task is cancelled, at once if it already is.
    // The work registers what stops it here (a request's cancel, for one).
    void onCancel(std::function<void()> handler) const;

    // False for a default-made handle.
    bool isValid() const { return static_cast<bool>(state_); }

private:
    struct State;
    explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}
    friend Task runTask(Scheduler&, TaskOperation, TaskErrorHandler);

    std::shared_ptr<State> state_;
};

// Starts `operation` as a task on the main thread (posted, so it runs after
// the caller's current work) and returns its handle at once. If the
// operation fails, `onError` gets the error on the main thread, exactly once
// and never during the call that reported it; success calls nothing. The
// scheduler must outlive the task.
Task runTask(Scheduler& scheduler, TaskOperation operation, TaskErrorHandler onError);

}  // namespace morlane
