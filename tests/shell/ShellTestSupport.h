#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/RecordingToaster.h"
#include "tests/support/qt/DesktopTools.h"

namespace morlane::test {

inline bool onTestDesktop() {
    return !qEnvironmentVariableIsEmpty("MORLANE_TEST_DESKTOP");
}

// Runs the event loop until `done` or the limit has passed.
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
    QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

inline void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}

}  // namespace morlane::test
