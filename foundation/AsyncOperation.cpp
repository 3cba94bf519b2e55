/*
 * Keeps three flags behind a shared mutex and tells observers of each write to them. `start`,
 * `finish` and `cancel` change the flags through `write`, which takes the lock only for the
 * assignment and sends its notices before and after it. `start` runs `main` on the calling thread
 * and returns when `main` does, which may be long before the operation is finished.
 */
#include "foundation/AsyncOperation.h"

#include <algorithm>

namespace morlane {

bool AsyncOperation::isExecuting() const {
    std::shared_lock lock(flagsMutex_);
    return executing_;
}

bool AsyncOperation::isFinished() const {
    std::shared_lock lock(flagsMutex_);
    return finished_;
}

bool AsyncOperation::isCancelled() const {
    std::shared_lock lock(flagsMutex_);
    return cancelled_;
}

void AsyncOperation::start() {
    if (isCancelled()) {
        // `finish` also writes executing false, so observers get notices for both flags although
        // `main` never ran.
        finish();
        return;
    }
    setFinished(false);
    setExecuting(true);
    main();
}

void AsyncOperation::cancel() {
    // Only the first cancel changes anything, so only it is announced, also
    // when two threads cancel at once.
    if (cancelRequested_.exchange(true)) return;
    write(cancelled_, "isCancelled", true);
}

void AsyncOperation::setExecuting(bool value) {
    write(executing_, "isExecuting", value);
}

void AsyncOperation::setFinished(bool value) {
    write(finished_, "isFinished", value);
}

void AsyncOperation::finish() {
    // Between these two writes neither flag is set, just as before `start`, so the end of the
    // operation is to be read from "isFinished" and not from executing turning false.
    setExecuting(false);
    setFinished(true);
}

void AsyncOperation::write(bool& flag, std::string_view key, bool value) {
    notify(key, Notice::willChange);
    {
        std::unique_lock lock(flagsMutex_);
        flag = value;
    }
    notify(key, Notice::didChange);
}

void AsyncOperation::notify(std::string_view key, Notice notice) {
    // From a snapshot, outside the lock: an observer may stop observing or
    // read the flags.
    std::vector<Observer> snapshot;
    {
        std::lock_guard lock(observers_->mutex);
        for (const auto& entry : observers_->list) snapshot.push_back(entry.second);
    }
    // An observer removed after the copy was taken can still receive this notice.
    for (const auto& observer : snapshot) observer(key, notice);
}

Cancellable AsyncOperation::observe(Observer observer) {
    std::lock_guard lock(observers_->mutex);
    const auto id = observers_->nextId++;
    observers_->list.emplace_back(id, std::move(observer));
    // The handle holds the list weakly, so it may outlive the operation and then does nothing.
    return Cancellable([weak = std::weak_ptr<Observers>(observers_), id] {
        if (const auto observers = weak.lock()) {
            std::lock_guard lock(observers->mutex);
            std::erase_if(observers->list, [id](const auto& entry) { return entry.first == id; });
        }
    });
}

}  // namespace morlane
