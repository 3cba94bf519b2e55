#include "tests/support/qt/DesktopTools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace morlane::test {

QString runTool(const QString& program, const QStringList& arguments, int limitMs) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(limitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList findWindows(const QStringList& criteria, int limitMs) {
    const QDeadlineTimer deadline(limitMs);
    do {
        const QStringList found =
            runTool(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + criteria,
                    static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1000)))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!found.isEmpty()) return found;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return {};
}

// Both ask `done` once per turn and answer with what it said last: a
// condition that records what it saw (a window found, a picture taken) is
// never asked again after it held, when the answer might be another.
bool runEventsUntil(const std::function<bool()>& done, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    while (true) {
        if (done()) return true;
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

bool waitUntil(const std::function<bool()>& done, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    while (true) {
        if (done()) return true;
        if (deadline.hasExpired()) return false;
        QTest::qWait(5);
    }
}

void settleEvents(int forMs) {
    QDeadlineTimer deadline(forMs);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool movePointerAsADevice(QPoint to) {
    // A connection of its own, as a separate input device would be: the
    // program under test must learn of the motion from the server.
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(nullptr, nullptr), xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) return false;
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    if (!screen) return false;
    const auto cookie = xcb_test_fake_input_checked(
        connection.get(), XCB_MOTION_NOTIFY, /*relative*/ 0, XCB_CURRENT_TIME, screen->root,
        static_cast<int16_t>(to.x()), static_cast<int16_t>(to.y()), 0);
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(connection.get(), cookie), std::free);
    return error == nullptr;
}

}  // namespace morlane::test
