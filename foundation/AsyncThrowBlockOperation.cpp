#include "foundation/AsyncThrowBlockOperation.h"

namespace morlane {

std::shared_ptr<AsyncThrowBlockOperation> AsyncThrowBlockOperation::make(
    Scheduler& scheduler, Closure closure, ErrorClosure errorClosure) {
    return std::shared_ptr<AsyncThrowBlockOperation>(
        new AsyncThrowBlockOperation(scheduler, std::move(closure), std::move(errorClosure)));
}

AsyncThrowBlockOperation::AsyncThrowBlockOperation(Scheduler& scheduler, Closure closure,
                                                   ErrorClosure errorClosure)
    : scheduler_(scheduler), closure_(std::move(closure)), errorClosure_(std::move(errorClosure)) {}

std::weak_ptr<AsyncThrowBlockOperation> AsyncThrowBlockOperation::weakSelf() {
    return std::static_pointer_cast<AsyncThrowBlockOperation>(shared_from_this());
}

void AsyncThrowBlockOperation::main() {
    // As for the block operation: a cancel between `start` and here would
    // otherwise leave the operation executing for ever.
    if (isCancelled()) {
        finish();
        return;
    }
    const auto weak = weakSelf();
    auto task = runTask(
        scheduler_,
        [weak](const Task& task, TaskCompletion done) {
            const auto self = weak.lock();
            if (!self) return done(nullptr);
            self->closure_(*self, task, std::move(done));
        },
        [weak](std::exception_ptr error) {
            const auto self = weak.lock();
            if (!self) return;
            if (self->errorClosure_) self->errorClosure_(*self, error);
            // Work that failed because it was cancelled has no one left to
            // end the operation.
            if (self->isCancelled() && !self->isFinished()) self->finish();
        });
    std::lock_guard lock(taskMutex_);
    task_ = std::move(task);
}

void AsyncThrowBlockOperation::cancel() {
    AsyncOperation::cancel();
    Task task;
    {
        std::lock_guard lock(taskMutex_);
        task = task_;
    }
    if (isExecuting() && task.isValid()) task.cancel();
}

}  // namespace morlane
