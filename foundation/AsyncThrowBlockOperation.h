#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/AsyncOperation.h"
#include "foundation/Task.h"
#include "platform/Scheduler.h"

namespace morlane {

// An operation around asynchronous work that may fail. The work runs as a
// task (`runTask`) and must end the operation itself; a failure goes to the
// error closure on the main thread, if the operation still exists then.
// Cancelling an executing operation cancels its task.
class AsyncThrowBlockOperation final : public AsyncOperation {
public:
    // The work: gets the operation and its task, reports its end through `done`.
    using Closure = std::function<void(AsyncThrowBlockOperation& operation, const Task& task,
                                       TaskCompletion done)>;
    using ErrorClosure =
        std::function<void(AsyncThrowBlockOperation& operation, std::exception_ptr error)>;

    static std::shared_ptr<AsyncThrowBlockOperation> make(Scheduler& scheduler, Closure closure,
                                                          ErrorClosure errorClosure);

    void cancel() override;

protected:
    void main() override;

private:
    AsyncThrowBlockOperation(Scheduler& scheduler, Closure closure, ErrorClosure errorClosure);
    std::weak_ptr<AsyncThrowBlockOperation> weakSelf();

    Scheduler& scheduler_;
    Closure closure_;
    ErrorClosure errorClosure_;
    std::mutex taskMutex_;
    Task task_;
};

}  // namespace morlane
