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
#include <xcb/xtest.h>

#include <dirent.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/startup/XWindowWatch.h"

namespace {

using namespace morlane::probe;

constexpr std::uint32_t keysymControl = 0xffe3;
constexpr std::uint32_t keysymAlt = 0xffe9;
constexpr std::uint32_t keysymSpace = 0x20;

// The key codes of the panel's hot key, Ctrl+Alt+Space.
struct HotKey {
    xcb_keycode_t control = 0;
    xcb_keycode_t alt = 0;
    xcb_keycode_t space = 0;
};

HotKey hotKeyCodes(xcb_connection_t* x) {
    const xcb_setup_t* setup = xcb_get_setup(x);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XReply<xcb_get_keyboard_mapping_reply_t> reply(
        xcb_get_keyboard_mapping_reply(
            x, xcb_get_keyboard_mapping(x, setup->min_keycode, static_cast<uint8_t>(count)),
            nullptr),
        &std::free);
    HotKey keys;
    if (!reply) return keys;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int perCode = reply->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        const xcb_keysym_t sym = syms[code * perCode];
        const auto keycode = static_cast<xcb_keycode_t>(setup->min_keycode + code);
        if (sym == keysymControl && !keys.control) keys.control = keycode;
        if (sym == keysymAlt && !keys.alt) keys.alt = keycode;
        if (sym == keysymSpace && !keys.space) keys.space = keycode;
    }
    return keys;
}

// Whether another client holds the hot key: this one's grab is refused.
// (Alt is the first extra modifier on the virtual display's keyboard.)
bool hotKeyIsHeld(xcb_connection_t* x, xcb_window_t root, const HotKey& keys) {
    const uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    auto cookie = xcb_grab_key_checked(x, 1, root, modifiers, keys.space, XCB_GRAB_MODE_ASYNC,
                                       XCB_GRAB_MODE_ASYNC);
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(x, cookie),
                                                                     &std::free);
    if (!error) {
        xcb_ungrab_key(x, keys.space, root, modifiers);
        xcb_flush(x);
    }
    return error != nullptr;
}

void press(xcb_connection_t* x, xcb_window_t root, const HotKey& keys) {
    for (xcb_keycode_t code : {keys.control, keys.alt, keys.space})
        xcb_test_fake_input(x, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, root, 0, 0, 0);
    for (xcb_keycode_t code : {keys.space, keys.alt, keys.control})
        xcb_test_fake_input(x, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(x);
}

// The child and every process below it.
std::vector<pid_t> processTree(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = std::atoi(entry->d_name);
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            parents.emplace_back(pid, parent);
        }
        closedir(proc);
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == tree[i]) tree.push_back(pid);
    return tree;
}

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

long treePssKilobytes(pid_t root) {
    long total = 0;
    for (pid_t pid : processTree(root)) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);)
            if (line.rfind("Pss:", 0) == 0) total += std::atol(line.c_str() + 4);
    }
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
std::vector<double> timeHotKey(xcb_connection_t* x, xcb_window_t root, xcb_window_t panel,
                               pid_t child, int count) {
    std::vector<double> times;
    const HotKey keys = hotKeyCodes(x);
    if (!keys.control || !keys.alt || !keys.space) return times;
    // The keys are taken once the panel is up.
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!hotKeyIsHeld(x, root, keys) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "startup-probe: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &rootEvents);
    const xcb_atom_t pidAtom = atom(x, "_NET_WM_PID");
    xcb_flush(x);

    const auto started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(options->program[0], options->program);
        std::perror("startup-probe: exec");
        _exit(127);
    }
    const auto panel = waitForPanel(x, pidAtom, child, std::chrono::seconds(60), {});
    if (!panel) {
        std::fprintf(stderr, "startup-probe: the program ended before it showed its panel\n");
        return 1;
    }
    const double mappedMs = millisecondsSince(started);

    std::vector<double> presses = timeHotKey(x, root, *panel, child, options->presses);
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
    xcb_disconnect(x);
    return 0;
}
