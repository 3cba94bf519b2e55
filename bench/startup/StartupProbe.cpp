// Starts a program and times it from exec to its first window mapped on the
// X display, then reports its proportional set size once it has idled.
//
// usage: morlane_startup_probe <idle seconds> <program> [arguments...]
// prints: mapped_ms=<milliseconds> pss_kb=<kilobytes>
//
// The window is found by its _NET_WM_PID; the map is seen through X events
// (no polling), so the figure is the program's own time plus one X round
// trip.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t* x, const char* name) {
    auto cookie = xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(x, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<uint32_t> windowPid(xcb_connection_t* x, xcb_window_t window, xcb_atom_t pidAtom) {
    auto cookie = xcb_get_property(x, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(x, cookie, nullptr), &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    return *static_cast<uint32_t*>(xcb_get_property_value(reply.get()));
}

bool isViewable(xcb_connection_t* x, xcb_window_t window) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr),
        &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

long pssKilobytes(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: morlane_startup_probe <idle seconds> <program> [arguments...]\n");
        return 2;
    }
    const double idleSeconds = std::atof(argv[1]);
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
        execvp(argv[2], argv + 2);
        std::perror("startup-probe: exec");
        _exit(127);
    }

    std::optional<Clock::time_point> mapped;
    while (!mapped) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_wait_for_event(x),
                                                                         &std::free);
        if (!event) break;
        const auto type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            // Watch each new top-level window; it may already be mapped by
            // the time the watch is set, so look once as well.
            const auto window = reinterpret_cast<xcb_create_notify_event_t*>(event.get())->window;
            const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(x, window, XCB_CW_EVENT_MASK, &events);
            if (isViewable(x, window) && windowPid(x, window, pidAtom) == uint32_t(child))
                mapped = Clock::now();
        } else if (type == XCB_MAP_NOTIFY) {
            const auto window = reinterpret_cast<xcb_map_notify_event_t*>(event.get())->window;
            if (windowPid(x, window, pidAtom) == uint32_t(child)) mapped = Clock::now();
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "startup-probe: the program ended before it showed a window\n");
            return 1;
        }
    }
    if (!mapped) return 1;
    const double mappedMs = std::chrono::duration<double, std::milli>(*mapped - started).count();

    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    const long pss = pssKilobytes(child);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    std::printf("mapped_ms=%.1f pss_kb=%ld exit=%d\n", mappedMs, pss,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    xcb_disconnect(x);
    return 0;
}
