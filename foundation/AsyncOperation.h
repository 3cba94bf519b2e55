#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "platform/Cancellable.h"

namespace morlane {

// An operation whose work ends later than `main` returns: a subclass's work
// ends it by `finish()` (executing false, then finished true). States: ready
// (neither flag) -> executing (`start`) -> finished. Whoever runs operations
// (a queue) learns of each change through `observe`: a will-change and a
// did-change notice per flag written ("isExecuting", "isFinished", and
// "isCancelled" on the first cancel), sent on the writer's thread.
class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
public:
    enum class Notice { willChange, didChange };
    // Called with "isExecuting", "isFinished" or "isCancelled".
    using Observer = std::function<void(std::string_view key, Notice notice)>;

    virtual ~AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    bool isAsynchronous() const { return true; }
    bool isExecuting() const;
    bool isFinished() const;
    bool isCancelled() const;

    // A cancelled operation goes straight to finished without `main`;
    // otherwise finished false, executing true, then `main`.
    void start();
    // Marks the operation cancelled; its work decides what that means.
    virtual void cancel();

    void setExecuting(bool value);
    void setFinished(bool value);
    // Executing false, then finished true.
    void finish();

    // Notices of flag changes until the handle goes.
    Cancellable observe(Observer observer);

protected:
    AsyncOperation() = default;
    // The work. It, or what it starts, ends the operation with `finish()`.
    virtual void main() = 0;

private:
    void write(bool& flag, std::string_view key, bool value);
    void notify(std::string_view key, Notice notice);

    // Reads of the flags may overlap; a write waits for them and excludes
    // all others.
    mutable std::shared_mutex flagsMutex_;
    bool executing_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
    std::atomic<bool> cancelRequested_{false};

    struct Observers {
        std::mutex mutex;
        std::uint64_t nextId = 0;
        std::vector<std::pair<std::uint64_t, Observer>> list;
    };
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

}  // namespace morlane
