/*
 * Runs asynchronous operations in the order they were added, with at most a fixed number under way
 * at once. An added operation joins a waiting line, and a pump posted through the relay moves
 * operations from the line's front to the running list and starts them. Each operation's observer
 * reports back when it finishes or is cancelled, which posts the next pump. One mutex guards both
 * lists and the two flags, and operations are started and cancelled outside it because their
 * notices come back and lock it again.
 */
#include "foundation/OperationQueue.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/MainThreadRelay.h"

namespace morlane {

// What the queue and its operations' observers share. Each observer holds it
// strongly, so an operation that runs on after the queue has gone still
// finds it; the operation's own entry goes (with that hold) once it has
// finished.
struct OperationQueue::State : std::enable_shared_from_this<State> {
    struct Entry {
        std::shared_ptr<AsyncOperation> operation;
        Cancellable observation;
    };

    State(Scheduler& scheduler, std::size_t limit) : relay(scheduler), limit(limit) {}

    void add(std::shared_ptr<AsyncOperation> operation);
    void schedulePump();
    void pump();
    void noticed(AsyncOperation* operation, std::string_view key);
    // Waiting operations that are cancelled leave the line; the rest start
    // while there is room.
    void takeStartable(std::vector<std::shared_ptr<AsyncOperation>>& skipped,
                       std::vector<std::shared_ptr<AsyncOperation>>& started);
    void removeFinished(AsyncOperation* operation);

    MainThreadRelay relay;
    const std::size_t limit;
    mutable std::mutex mutex;
    std::deque<Entry> waiting;
    std::vector<Entry> running;
    // True from the posting of a pump until that pump takes the lock, so a burst of changes shares
    // one pump.
    bool pumpPosted = false;
    // Set by the queue's destructor: from then on no pump is posted and nothing moves from waiting
    // to running.
    bool closed = false;
};

void OperationQueue::State::add(std::shared_ptr<AsyncOperation> operation) {
    AsyncOperation* raw = operation.get();
    // The observer captures the operation as a raw pointer, so it does not own the operation it
    // watches. The pointer serves to find the entry.
    auto observation = operation->observe(
        [self = shared_from_this(), raw](std::string_view key, AsyncOperation::Notice notice) {
            if (notice == AsyncOperation::Notice::didChange) self->noticed(raw, key);
        });
    {
        std::lock_guard lock(mutex);
        waiting.push_back({std::move(operation), std::move(observation)});
    }
    schedulePump();
}

void OperationQueue::State::noticed(AsyncOperation* operation, std::string_view key) {
    if (key == "isFinished" && operation->isFinished()) {
        removeFinished(operation);
        schedulePump();
    } else if (key == "isCancelled") {
        // A waiting operation that is cancelled leaves at the next turn.
        schedulePump();
    }
}

void OperationQueue::State::removeFinished(AsyncOperation* operation) {
    // Declared before the lock so that the entry, and whatever it owns, is destroyed after the
    // mutex is released.
    Entry finished;
    {
        std::lock_guard lock(mutex);
        const auto match = [&](const Entry& e) { return e.operation.get() == operation; };
        if (auto it = std::ranges::find_if(running, match); it != running.end()) {
            finished = std::move(*it);
            // An operation may also finish while still in line, for example when it is started
            // from elsewhere.
            running.erase(it);
        } else if (auto at = std::ranges::find_if(waiting, match); at != waiting.end()) {
            finished = std::move(*at);
            waiting.erase(at);
        }
    }
    // Outside the lock: this may release the last hold on the state.
    finished.observation.cancel();
}

void OperationQueue::State::schedulePump() {
    {
        std::lock_guard lock(mutex);
        if (pumpPosted || closed) return;
        pumpPosted = true;
    }
    // The weak hold means a posted pump does not keep the state alive; if the state has gone by
    // then, the pump does nothing.
    relay.relay([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->pump();
    })();
}

void OperationQueue::State::takeStartable(std::vector<std::shared_ptr<AsyncOperation>>& skipped,
                                          std::vector<std::shared_ptr<AsyncOperation>>& started) {
    std::lock_guard lock(mutex);
    // Cleared under the same lock as the scan below, so a change that comes after the scan posts a
    // new pump and is not missed.
    pumpPosted = false;
    for (auto it = waiting.begin(); it != waiting.end();) {
        if (it->operation->isCancelled()) {
            skipped.push_back(it->operation);
            it = waiting.erase(it);
        } else {
            ++it;
        }
    }
    // With a limit of 2, one running and A, B, C waiting, A moves over and B and C stay until a
    // finished operation makes room.
    while (!closed && running.size() < limit && !waiting.empty()) {
        started.push_back(waiting.front().operation);
        running.push_back(std::move(waiting.front()));
        waiting.pop_front();
    }
}

void OperationQueue::State::pump() {
    std::vector<std::shared_ptr<AsyncOperation>> skipped;
    std::vector<std::shared_ptr<AsyncOperation>> started;
    takeStartable(skipped, started);
    // Starting a cancelled operation finishes it without its work, so those
    // waiting on it learn that it is over.
    for (const auto& operation : skipped) operation->start();
    // These are already in the running list, so one that finishes inside start() is found there
    // and removed.
    for (const auto& operation : started) operation->start();
}

// A limit of 0 is raised to 1, since with 0 the pump would never start anything.
OperationQueue::OperationQueue(Scheduler& scheduler, std::size_t maxConcurrentOperationCount)
    : state_(std::make_shared<State>(scheduler,
                                     std::max<std::size_t>(1, maxConcurrentOperationCount))) {}

// Operations already running are left to finish. Those still waiting are cancelled and then
// started, so they finish without their work; their observers are cancelled first, so these
// notices no longer reach the state.
OperationQueue::~OperationQueue() {
    std::deque<State::Entry> waiting;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        waiting.swap(state_->waiting);
    }
    state_->relay.close();
    for (auto& entry : waiting) {
        entry.observation.cancel();
        entry.operation->cancel();
        entry.operation->start();
    }
}

void OperationQueue::addOperation(std::shared_ptr<AsyncOperation> operation) {
    if (operation) state_->add(std::move(operation));
}

std::shared_ptr<AsyncBlockOperation> OperationQueue::addOperation(
    AsyncBlockOperation::Closure closure) {
    auto operation = AsyncBlockOperation::make(std::move(closure));
    addOperation(operation);
    return operation;
}

// Works on a copy of both lists, since each cancel may notify the observer, which locks the mutex.
// Entries are not removed here: waiting ones leave at the next pump, running ones when they report
// that they have finished.
void OperationQueue::cancelAllOperations() {
    std::vector<std::shared_ptr<AsyncOperation>> all;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& entry : state_->waiting) all.push_back(entry.operation);
        for (const auto& entry : state_->running) all.push_back(entry.operation);
    }
    for (const auto& operation : all) operation->cancel();
}

// Cancelled operations still count until they have left their list.
std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiting.size() + state_->running.size();
}

std::size_t OperationQueue::runningOperationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->running.size();
}

std::size_t OperationQueue::maxConcurrentOperationCount() const {
    return state_->limit;
}

}  // namespace morlane
