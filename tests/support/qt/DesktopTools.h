#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

namespace morlane::test {

// Whether this runs on the test desktop (scripts/test-desktop.sh): its
// private keyring, window manager and tray host, never the developer's own.
inline bool onTestDesktop() {
    return !qEnvironmentVariableIsEmpty("MORLANE_TEST_DESKTOP");
}

// Runs a desktop tool (xdotool, xprop, ...) and returns what it printed, or
// nothing when it failed or had not finished within the limit.
QString runTool(const QString& program, const QStringList& arguments, int limitMs = 10000);

// The ids of the windows `xdotool search <criteria>` finds, waiting up to the
// limit for one to appear. Asked again rather than with --sync: the tests
// share one display, and a window another test closes in the middle of a
// search ends xdotool with BadWindow, as if nothing matched.
QStringList findWindows(const QStringList& criteria, int limitMs = 15000);

// Runs the event loop until `done` holds or `limitMs` have passed; whether
// it holds.
[[nodiscard]] bool runEventsUntil(const std::function<bool()>& done, int limitMs = 10000);

// The same, waiting as QTest::qWait does: what was deleted later goes at
// each turn too (closed toasts, views given back to their pool).
[[nodiscard]] bool waitUntil(const std::function<bool()>& done, int limitMs = 20000);

// Runs the event loop for `forMs`, so the X server delivers whatever it still
// has for us.
void settleEvents(int forMs = 300);

// Moves the pointer to `to` (desktop coordinates of the current display) as
// a mouse does, through the X test extension, so the server also reports the
// raw motion. `xdotool mousemove` warps the pointer instead, which moves it
// without any motion of a device. False when the display cannot be reached.
bool movePointerAsADevice(QPoint to);

}  // namespace morlane::test
