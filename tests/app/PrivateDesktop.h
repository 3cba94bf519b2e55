#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace morlane::test {

// An X display of the test's own (Xvfb) with a window manager (openbox) and,
// when asked, a tray host (trayer): a desktop set up as a user's is, that no
// other test's windows share, so the focus, the stacking and every pixel of
// the screen are the program's under test. Everything it starts is stopped
// by its process when the object goes.
class PrivateDesktop {
public:
    struct Options {
        QSize screen{1280, 1024};
        bool trayHost = true;
    };

    explicit PrivateDesktop(Options options);
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // Empty while all of it runs; else what did not start.
    const std::string& failure() const { return failure_; }
    // ":N"
    QString display() const { return display_; }
    QSize screen() const { return options_.screen; }

    // What a person sees: the whole screen, or one window's area. Null when
    // the display or the window cannot be read.
    QImage grabScreen() const { return grab(display_, 0); }
    static QImage grab(const QString& display, unsigned window);
    // A window's place on the screen, its frame left out; null when unknown.
    static QRect placeOf(const QString& display, unsigned window);
    // Whether a window manager (an EWMH one) runs on the display.
    static bool windowManagerRuns(const QString& display);
    // Whether an X client owns the selection `name` (a tray host owns
    // _NET_SYSTEM_TRAY_S0).
    static bool selectionIsOwned(const QString& display, const char* name);
    // The program's top-level windows, lowest first, as the window manager
    // stacks them.
    static std::vector<unsigned> stacking(const QString& display);

private:
    bool startServer(int number);
    bool startHelper(QProcess& process, const QString& program, const QStringList& arguments);

    Options options_;
    TempDir files_;
    QProcess server_;
    QProcess windowManager_;
    QProcess tray_;
    QString display_;
    std::string failure_;
};

}  // namespace morlane::test
