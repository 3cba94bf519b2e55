#include "tests/conversation/EventLoopScheduler.h"

#include <QPointer>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace morlane::test {

EventLoopScheduler::EventLoopScheduler() : context_(new QObject) {}
EventLoopScheduler::~EventLoopScheduler() {
    delete context_;
}

void EventLoopScheduler::post(Work work) {
    QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

namespace {

Cancellable timer(QObject* context, double seconds, bool repeat, Scheduler::Work work) {
    auto* t = new QTimer(context);
    t->setSingleShot(!repeat);
    t->setTimerType(Qt::PreciseTimer);
    t->setInterval(static_cast<int>(std::lround(seconds * 1000)));
    QObject::connect(t, &QTimer::timeout, context, [t, repeat, work = std::move(work)] {
        if (!repeat) t->deleteLater();
        work();
    });
    t->start();
    QPointer<QTimer> guard(t);
    return Cancellable([guard] {
        if (guard) guard->deleteLater(), guard->stop();
    });
}

}  // namespace

Cancellable EventLoopScheduler::after(double seconds, Work work) {
    return timer(context_, seconds, false, std::move(work));
}

Cancellable EventLoopScheduler::every(double seconds, Work work) {
    return timer(context_, seconds, true, std::move(work));
}

bool EventLoopScheduler::isMainThread() const {
    return QThread::currentThread() == context_->thread();
}

}  // namespace morlane::test
