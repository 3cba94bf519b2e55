#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

#include "tests/support/TempDir.h"

namespace morlane::test {

// A Wayland compositor of the caller's own: weston with XWayland, in a
// runtime folder of its own. Its X display is the one it prints in its log;
// `isRunning` is false when none came within 15 s. `screen` sizes its one
// output (weston's own default when empty). It runs on its headless back
// end, or, given `hostDisplay`, in a window on that X display: there it has
// a keyboard and a pointer as a user's session has, and gives the keyboard
// to the windows it activates (headless, it gives it to none).
class WestonSession {
public:
    explicit WestonSession(QSize screen = {}, const QString& hostDisplay = {});
    ~WestonSession();
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    bool isRunning() const { return !display_.isEmpty(); }
    QString runtimeDir() const { return QString::fromStdString(runtime_.path().string()); }
    QString socket() const { return socket_; }
    // The socket as a client names it from another runtime folder.
    QString socketPath() const { return runtimeDir() + QLatin1Char('/') + socket_; }
    QString xDisplay() const { return display_; }

private:
    TempDir runtime_;
    QProcess weston_;
    QString socket_;
    QString display_;
};

}  // namespace morlane::test
