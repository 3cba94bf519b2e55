// Starts the desktop program and measures it from outside, as a person
// would meet it:
//  - from exec to its panel mapped on the X display (a cold start);
//  - from the panel's hot key pressed (through the X test extension) to the
//    panel mapped again, for each of a number of presses;
//  - the processor time its whole process tree uses while it idles;
//  - the proportional set size (PSS) of that tree once it has idled.
//
// usage: morlane_startup_probe [--presses N] [--idle-seconds S] <program> [arguments...]
// prints: mapped_ms=<ms> hotkey_ms=<median> hotkey_max_ms=<ms> idle_cpu_ms=<ms over S s>
//         pss_kb=<kB> exit=<status>
//
// The panel is the program's first mapped window of at least 200 px wide
// (its tray icon is smaller), found by _NET_WM_PID. Maps and unmaps are seen
// through X events, not polled, so each figure is the program's own time
// plus an X round trip.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/startup/ProbeSupport.h"
#include "bench/startup/XWindowWatch.h"

namespace {

using namespace morlane::probe;

// User and system processor time of a process, in clock ticks.
long long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // Fields 3 to 13 come before utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i) rest >> field;
    rest >> utime >> stime;
    return utime + stime;
}

long long treeCpuTicks(pid_t root) {
    long long total = 0;
    for (pid_t pid : processTree(root)) total += cpuTicks(pid);
    return total;
}

struct Options {
    int presses = 0;
    double idleSeconds = 3;
    char** program = nullptr;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        if (std::strcmp(argv[i], "--presses") == 0)
            options.presses = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--idle-seconds") == 0)
            options.idleSeconds = std::atof(argv[i + 1]);
        else
            return std::nullopt;
    }
    if (i >= argc) return std::nullopt;
    options.program = argv + i;
    return options;
}

// Presses the hot key `count` times while the panel is hidden; the time
// from each press to the panel mapped, in milliseconds.
std::vector<double> timeHotKey(const WatchedDisplay& display, xcb_window_t panel, pid_t child,
                               int count) {
    xcb_connection_t* x = display.x;
    const xcb_window_t root = display.root;
    std::vector<double> times;
    const HotKey keys = hotKeyCodes(display.x);
    if (!keys.complete()) return times;
    // The keys are taken once the panel is up.
    waitForHotKeyHeld(display, keys, std::chrono::seconds(20));
    for (int i = 0; i < count; ++i) {
        press(x, root, keys);  // hides the panel
        if (!waitForMapState(x, panel, false, child, std::chrono::seconds(10), {})) break;
        // The program settles after hiding, as it would between two uses.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto pressed = Clock::now();
        press(x, root, keys);
        if (!waitForMapState(x, panel, true, child, std::chrono::seconds(10), {})) break;
        times.push_back(millisecondsSince(pressed));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: morlane_startup_probe [--presses N] [--idle-seconds S] <program> "
                     "[arguments...]\n");
        return 2;
    }
    const auto display = watchDisplay();
    if (!display) {
        std::fprintf(stderr, "startup-probe: no X display\n");
        return 2;
    }

    const auto started = Clock::now();
    const pid_t child = startProgram(options->program, "startup-probe");
    const auto panel =
        waitForPanel(display->x, display->pidAtom, child, std::chrono::seconds(60), {});
    if (!panel) {
        std::fprintf(stderr, "startup-probe: the program ended before it showed its panel\n");
        return 1;
    }
    const double mappedMs = millisecondsSince(started);

    std::vector<double> presses = timeHotKey(*display, *panel, child, options->presses);
    std::sort(presses.begin(), presses.end());
    const double median = presses.empty() ? -1 : presses[presses.size() / 2];
    const double slowest = presses.empty() ? -1 : presses.back();

    // Idle: the panel shown, nothing asked of the program.
    const long long ticksBefore = treeCpuTicks(child);
    std::this_thread::sleep_for(std::chrono::duration<double>(options->idleSeconds));
    const double idleCpuMs =
        double(treeCpuTicks(child) - ticksBefore) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    const long pss = treePssKilobytes(child);

    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    std::printf(
        "mapped_ms=%.1f hotkey_ms=%.2f hotkey_max_ms=%.2f presses=%zu idle_cpu_ms=%.0f "
        "idle_s=%.0f pss_kb=%ld exit=%d\n",
        mappedMs, median, slowest, presses.size(), idleCpuMs, options->idleSeconds, pss,
        WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    xcb_disconnect(display->x);
    return 0;
}
