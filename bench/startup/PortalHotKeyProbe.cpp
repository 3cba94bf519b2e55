// The panel's hot key on a Wayland session, measured from outside: the
// program runs in a compositor of the probe's own (weston's headless back
// end with XWayland) and talks to a stand-in for the desktop portal on a
// private bus; each press is the portal's Activated signal for the panel's
// shortcut, timed from the signal's sending to the panel mapped on
// XWayland.
//
// usage: morlane_portal_probe [--presses N] <program>
// prints: mapped_ms=<ms> portal_hotkey_ms=<median> portal_hotkey_max_ms=<ms> presses=<n>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/startup/ProbeSupport.h"
#include "bench/startup/XWindowWatch.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/PortalStandIn.h"
#include "tests/support/qt/PrivateBus.h"
#include "tests/support/qt/WestonSession.h"

namespace {

using namespace morlane;
using namespace morlane::probe;

const QString toggleName = QStringLiteral("toggleShowPanel");

void turnEventLoop() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void turnEventLoopFor(std::chrono::milliseconds span) {
    const auto until = Clock::now() + span;
    while (Clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ::usleep(2000);
    }
}

// The program's surroundings: a new user's folders, the compositor's
// Wayland socket and X display, the private bus.
std::vector<std::string> programEnvironment(const test::TempDir& home,
                                            const test::WestonSession& weston,
                                            const test::PrivateBus& bus) {
    auto environment = QProcessEnvironment::systemEnvironment();
    const QString root = QString::fromStdString(home.path().string());
    for (const char* folder : {"home", "config", "data", "cache", "state", "runtime"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));
    ::chmod((home.path() / "runtime").c_str(), 0700);
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), weston.socketPath());
    environment.insert(QStringLiteral("DISPLAY"), weston.xDisplay());
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    std::vector<std::string> entries;
    for (const QString& entry : environment.toStringList()) entries.push_back(entry.toStdString());
    return entries;
}

pid_t launch(const char* program, const std::vector<std::string>& environment) {
    std::vector<char*> envp;
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        execve(program, argv, envp.data());
        std::perror("portal-probe: exec");
        _exit(127);
    }
    return child;
}

// Waits, turning the event loop, until the program has bound its shortcuts
// at the stand-in and has had time to take the answer in.
bool waitForBinding(const test::PortalStandIn& portal) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until) {
        turnEventLoopFor(std::chrono::milliseconds(50));
        const bool bound = std::any_of(portal.bound.begin(), portal.bound.end(),
                                       [](const auto& s) { return s.name == toggleName; });
        if (bound) {
            turnEventLoopFor(std::chrono::milliseconds(500));
            return true;
        }
    }
    return false;
}

// Sends Activated `count` times while the panel is hidden; the time from
// each signal to the panel mapped, in milliseconds.
std::vector<double> timePresses(test::PortalStandIn& portal, xcb_connection_t* x,
                                xcb_window_t panel, pid_t child, int count) {
    std::vector<double> times;
    const Idle idle = turnEventLoop;
    for (int i = 0; i < count; ++i) {
        portal.activate(toggleName);  // hides the panel
        if (!waitForMapState(x, panel, false, child, std::chrono::seconds(10), idle)) break;
        // The program settles after hiding, as it would between two uses.
        turnEventLoopFor(std::chrono::milliseconds(300));
        const auto sent = Clock::now();
        portal.activate(toggleName);
        if (!waitForMapState(x, panel, true, child, std::chrono::seconds(10), idle)) break;
        times.push_back(millisecondsSince(sent));
        turnEventLoopFor(std::chrono::milliseconds(300));
    }
    return times;
}

int fail(const char* why) {
    std::fprintf(stderr, "portal-probe: %s\n", why);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int presses = 20;
    int first = 1;
    if (argc >= 3 && std::strcmp(argv[1], "--presses") == 0) {
        presses = std::atoi(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: morlane_portal_probe [--presses N] <program>\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    test::PrivateBus bus;
    if (!bus.isRunning()) return fail("no private bus (dbus-daemon)");
    test::PortalStandIn portal(bus.connect(QStringLiteral("portal-stand-in")));
    if (!portal.isOffered()) return fail("the stand-in could not take the portal's name");
    test::WestonSession weston;
    if (!weston.isRunning()) return fail("weston gave no X display");

    const auto display = watchDisplay(weston.xDisplay().toLocal8Bit().constData());
    if (!display) return fail("XWayland cannot be reached");
    xcb_connection_t* x = display->x;

    test::TempDir home;
    const auto started = Clock::now();
    const pid_t child = launch(argv[first], programEnvironment(home, weston, bus));
    const auto panel =
        waitForPanel(x, display->pidAtom, child, std::chrono::seconds(60), turnEventLoop);
    if (!panel) return fail("the program ended or showed no panel within 60 s");
    const double mappedMs = millisecondsSince(started);
    if (!waitForBinding(portal)) return fail("the program bound no shortcut at the portal");

    std::vector<double> times = timePresses(portal, x, *panel, child, presses);
    std::sort(times.begin(), times.end());
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    xcb_disconnect(x);
    std::printf("mapped_ms=%.1f portal_hotkey_ms=%.2f portal_hotkey_max_ms=%.2f presses=%zu\n",
                mappedMs, times.empty() ? -1.0 : times[times.size() / 2],
                times.empty() ? -1.0 : times.back(), times.size());
    return times.size() == std::size_t(presses) ? 0 : 1;
}
