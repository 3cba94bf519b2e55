#pragma once

#include <cstddef>
#include <memory>

#include "foundation/AsyncBlockOperation.h"
#include "foundation/AsyncOperation.h"
#include "platform/Scheduler.h"

namespace morlane {

// Runs asynchronous operations, at most a given number at a time, in the
// order they were added. Operations are started on the main thread, posted
// through the scheduler (never during the call that adds them); one counts
// as running from its start until it finishes, which its work may do on any
// thread. A finished operation makes room for the next at the following
// turn of the main loop.
//
// Cancelling: an operation cancelled while it waits never runs its work; it
// is finished without it, without taking a place. One cancelled while it
// runs is its work's business: it still finishes, and delivers what it has,
// when its work says so.
//
// Calls are made on the main thread. The queue keeps every operation until
// it has finished. When the queue goes, the waiting ones are cancelled and
// the running ones go on by themselves.
class OperationQueue {
public:
    OperationQueue(Scheduler& scheduler, std::size_t maxConcurrentOperationCount);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void addOperation(std::shared_ptr<AsyncOperation> operation);
    // Adds an AsyncBlockOperation around the closure and returns it.
    std::shared_ptr<AsyncBlockOperation> addOperation(AsyncBlockOperation::Closure closure);

    // Cancels every operation of the queue, waiting or running.
    void cancelAllOperations();

    // Operations added and not finished, waiting or running.
    std::size_t operationCount() const;
    // Operations started and not finished.
    std::size_t runningOperationCount() const;
    std::size_t maxConcurrentOperationCount() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace morlane
