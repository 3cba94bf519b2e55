#pragma once

#include <QObject>
#include <QThread>
#include <deque>
#include <mutex>

#include "platform/Scheduler.h"

namespace morlane {

// The scheduler on the application's main event loop. Make it on the main
// thread, after the application object, and drop it before that object.
//
// `post` is safe from any thread and keeps one order for all posters: work
// goes into one queue and the loop drains it. `after` and `every` may also be
// called from any thread (the timer is then set on the main thread), and
// their handles may be cancelled from any thread: a cancelled timer never
// starts its work again, and its QTimer goes on the main thread.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    void post(Work work) override;
    Cancellable after(double seconds, Work work) override;
    Cancellable every(double seconds, Work work) override;
    bool isMainThread() const override;

private:
    struct Timer;

    Cancellable schedule(double seconds, bool repeats, Work work);
    void startTimer(const std::shared_ptr<Timer>& timer);
    void drain();

    QThread* mainThread_;
    // Parent of every timer, so none outlives the scheduler.
    QObject context_;
    std::mutex mutex_;
    std::deque<Work> posted_;
    bool drainPending_ = false;
};

}  // namespace morlane
