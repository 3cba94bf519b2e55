/*
 * Starts a private weston process and learns from its log which X display XWayland took. The
 * constructor prepares the runtime folder and the environment, launches weston and then blocks
 * while it polls the log. On failure display_ stays empty, which is what isRunning() tests. The
 * destructor stops the process before the members, and with them the runtime folder, are
 * destroyed.
 */
#include "tests/support/qt/WestonSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <filesystem>

namespace morlane::test {

WestonSession::WestonSession(QSize screen, const QString& hostDisplay) {
    // A runtime folder is meant to be open to its owner alone, so replace drops the group and
    // other bits.
    std::filesystem::permissions(runtime_.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    // XWayland makes its socket there; the folder may not exist yet.
    QDir().mkpath(QStringLiteral("/tmp/.X11-unix"));
    QFile::setPermissions(QStringLiteral("/tmp/.X11-unix"), QFileDevice::Permissions(0x7777));
    // The process id keeps apart the sockets of test programs that run side by side.
    socket_ = QStringLiteral("morlane-test-%1").arg(QCoreApplication::applicationPid());
    const QString log = QString::fromStdString((runtime_.path() / "weston.log").string());
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    if (!hostDisplay.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), hostDisplay);
    weston_.setProcessEnvironment(environment);
    QStringList arguments{hostDisplay.isEmpty() ? QStringLiteral("--backend=headless-backend.so")
                                                : QStringLiteral("--backend=x11-backend.so"),
                          QStringLiteral("--socket=") + socket_, QStringLiteral("--xwayland"),
                          QStringLiteral("--idle-time=0"), QStringLiteral("--log=") + log};
    if (!screen.isEmpty())
        arguments << QStringLiteral("--width=%1").arg(screen.width())
                  << QStringLiteral("--height=%1").arg(screen.height());
    weston_.start(QStringLiteral("weston"), arguments);
    if (!weston_.waitForStarted(10000)) return;
    static const QRegularExpression listening(QStringLiteral("listening on display (:\\d+)"));
    // At most 150 rounds of 100 ms. The log may not exist yet or may still lack the line; both
    // just lead to another round.
    for (int waited = 0; waited < 15000 && display_.isEmpty(); waited += 100) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly)) {
            const auto match = listening.match(QString::fromUtf8(file.readAll()));
            if (match.hasMatch()) display_ = match.captured(1);
        }
        if (display_.isEmpty()) QThread::msleep(100);
    }
}

WestonSession::~WestonSession() {
    if (weston_.state() == QProcess::NotRunning) return;
    // weston gets 5 s to exit by itself before it is killed.
    weston_.terminate();
    if (!weston_.waitForFinished(5000)) {
        weston_.kill();
        weston_.waitForFinished(5000);
    }
}

}  // namespace morlane::test
