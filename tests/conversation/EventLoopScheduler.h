#pragma once

#include <QObject>

#include "platform/Scheduler.h"

namespace morlane::test {

// A scheduler on the test's own event loop, for widgets that pace their work
// in real time.
class EventLoopScheduler final : public Scheduler {
public:
    EventLoopScheduler();
    ~EventLoopScheduler() override;

    void post(Work work) override;
    Cancellable after(double seconds, Work work) override;
    Cancellable every(double seconds, Work work) override;
    bool isMainThread() const override;

private:
    QObject* context_;
};

}  // namespace morlane::test
