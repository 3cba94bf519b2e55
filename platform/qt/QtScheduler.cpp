#include "platform/qt/QtScheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace morlane {

struct QtScheduler::Timer {
    Work work;
    int milliseconds = 0;
    bool repeats = false;
    // Set by a cancel on any thread; read by the main thread before each run.
    std::atomic<bool> cancelled = false;
    // Main thread only.
    QPointer<QTimer> timer;
};

QtScheduler::QtScheduler() : mainThread_(QThread::currentThread()) {
    Q_ASSERT(QCoreApplication::instance() != nullptr);
}

QtScheduler::~QtScheduler() = default;

void QtScheduler::post(Work work) {
    bool wakeLoop = false;
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(work));
        wakeLoop = !std::exchange(drainPending_, true);
    }
    if (wakeLoop)
        QMetaObject::invokeMethod(
            &context_, [this] { drain(); }, Qt::QueuedConnection);
}

void QtScheduler::drain() {
    // One batch per turn of the loop, so work that keeps posting more work
    // cannot starve painting and input.
    std::deque<Work> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(posted_);
    }
    for (auto& work : batch) work();
    {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) {
            drainPending_ = false;
            return;
        }
    }
    QMetaObject::invokeMethod(
        &context_, [this] { drain(); }, Qt::QueuedConnection);
}

Cancellable QtScheduler::after(double seconds, Work work) {
    return schedule(seconds, false, std::move(work));
}

Cancellable QtScheduler::every(double seconds, Work work) {
    if (!(seconds > 0)) throw std::invalid_argument("a repeating timer needs a positive interval");
    return schedule(seconds, true, std::move(work));
}

bool QtScheduler::isMainThread() const {
    return QThread::currentThread() == mainThread_;
}

Cancellable QtScheduler::schedule(double seconds, bool repeats, Work work) {
    auto timer = std::make_shared<Timer>();
    timer->work = std::move(work);
    timer->repeats = repeats;
    const double milliseconds = std::isfinite(seconds) ? std::round(seconds * 1000) : 0;
    timer->milliseconds = static_cast<int>(std::clamp(milliseconds, 0.0, 2147483647.0));
    if (isMainThread()) {
        startTimer(timer);
    } else {
        post([this, timer] { startTimer(timer); });
    }
    // The handle may outlive the scheduler, so it holds the timer's state
    // only, never the scheduler.
    QThread* mainThread = mainThread_;
    return Cancellable([timer, mainThread] {
        timer->cancelled = true;
        // Off the main thread the QTimer cannot be touched; it sees the flag
        // when it next fires and goes then.
        if (QThread::currentThread() != mainThread) return;
        if (QTimer* running = timer->timer.data()) {
            running->stop();
            running->deleteLater();
        }
    });
}

void QtScheduler::startTimer(const std::shared_ptr<Timer>& timer) {
    if (timer->cancelled) return;
    auto* qtimer = new QTimer(&context_);
    qtimer->setTimerType(Qt::PreciseTimer);
    qtimer->setSingleShot(!timer->repeats);
    qtimer->setInterval(timer->milliseconds);
    timer->timer = qtimer;
    QObject::connect(qtimer, &QTimer::timeout, qtimer, [timer, qtimer] {
        if (timer->cancelled) {
            qtimer->stop();
            qtimer->deleteLater();
            return;
        }
        if (!timer->repeats) qtimer->deleteLater();
        timer->work();
    });
    qtimer->start();
}

}  // namespace morlane
