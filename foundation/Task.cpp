#include "foundation/Task.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace morlane {

struct Task::State {
    std::mutex mutex;
    bool cancelled = false;
    std::vector<std::function<void()>> cancelHandlers;
    std::atomic<bool> ended{false};
};

void Task::cancel() const {
    if (!state_) return;
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) return;
        state_->cancelled = true;
        handlers.swap(state_->cancelHandlers);
    }
    // Outside the lock: a handler may well ask the task about itself.
    for (auto& handler : handlers) handler();
}

bool Task::isCancelled() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

void Task::onCancel(std::function<void()> handler) const {
    if (!state_ || !handler) return;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled) {
            state_->cancelHandlers.push_back(std::move(handler));
            return;
        }
    }
    handler();
}

Task runTask(Scheduler& scheduler, TaskOperation operation, TaskErrorHandler onError) {
    const Task task(std::make_shared<Task::State>());
    // Only the first report counts; an error goes to the main thread as a
    // posted block of its own.
    TaskCompletion done = [&scheduler, state = task.state_,
                           onError = std::make_shared<TaskErrorHandler>(std::move(onError))](
                              std::exception_ptr error) {
        if (state->ended.exchange(true)) return;
        // The cancel handlers hold what the work held; they are not needed
        // once it has ended.
        {
            std::lock_guard lock(state->mutex);
            state->cancelHandlers.clear();
        }
        if (error && *onError) scheduler.post([onError, error] { (*onError)(error); });
    };
    scheduler.post([task, operation = std::move(operation), done]() {
        try {
            operation(task, done);
        } catch (...) {
            done(std::current_exception());
        }
    });
    return task;
}

}  // namespace morlane
