#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "platform/Scheduler.h"

namespace morlane {

// Carries answers from other threads (the transport's, a download's, cloud
// sync's) to the main thread for as long as its owner lives. Such an answer
// may come after its owner, and at quitting after the scheduler, is gone;
// the relay is closed when the owner goes (or shuts down), so a late answer
// is dropped instead of posted to a dead scheduler. Every hop of the core to
// the main thread goes through one; nothing else on another thread holds on
// to the scheduler.
class MainThreadRelay {
public:
    explicit MainThreadRelay(Scheduler& scheduler)
        : shared_(std::make_shared<Shared>(&scheduler)) {}
    ~MainThreadRelay() { close(); }
    MainThreadRelay(const MainThreadRelay&) = delete;
    MainThreadRelay& operator=(const MainThreadRelay&) = delete;

    // A callable for any thread that posts `work(args…)` to the main thread,
    // unless the relay has been closed by then.
    template <class Work>
    auto relay(Work work) const {
        return [shared = shared_, work = std::move(work)](auto&&... args) mutable {
            std::lock_guard lock(shared->mutex);
            if (!shared->scheduler) return;
            shared->scheduler->post(
                [work, ... args = std::forward<decltype(args)>(args)]() mutable { work(args...); });
        };
    }

    void close() {
        std::lock_guard lock(shared_->mutex);
        shared_->scheduler = nullptr;
    }

private:
    struct Shared {
        explicit Shared(Scheduler* s) : scheduler(s) {}
        std::mutex mutex;
        Scheduler* scheduler;
    };

    std::shared_ptr<Shared> shared_;
};

}  // namespace morlane
