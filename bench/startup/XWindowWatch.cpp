#include "bench/startup/XWindowWatch.h"

#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace morlane::probe {

namespace {

using Event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

bool childEnded(pid_t child) {
    int status = 0;
    return waitpid(child, &status, WNOHANG) == child;
}

// Sleeps until the server says something, or a little while has passed to
// look at the child and turn the caller's loop again.
void awaitDisplay(xcb_connection_t* x, const Idle& idle) {
    pollfd readable{xcb_get_file_descriptor(x), POLLIN, 0};
    ::poll(&readable, 1, idle ? 5 : 50);
    if (idle) idle();
}

}  // namespace

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

xcb_atom_t atom(xcb_connection_t* x, const char* name) {
    auto cookie = xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name);
    XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(x, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<uint32_t> windowPid(xcb_connection_t* x, xcb_window_t window, xcb_atom_t pidAtom) {
    auto cookie = xcb_get_property(x, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(x, cookie, nullptr), &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    return *static_cast<uint32_t*>(xcb_get_property_value(reply.get()));
}

bool isViewable(xcb_connection_t* x, xcb_window_t window) {
    XReply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr),
        &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool isPanelSized(xcb_connection_t* x, xcb_window_t window) {
    XReply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr), &std::free);
    return reply && reply->width >= 200;
}

bool waitForMapState(xcb_connection_t* x, xcb_window_t window, bool mapped, pid_t child,
                     std::chrono::seconds bound, const Idle& idle) {
    const auto until = Clock::now() + bound;
    while (Clock::now() < until) {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(x)) {
            Event event(raw, &std::free);
            const auto type = event->response_type & 0x7f;
            // What the window is now, not what the event says: an event can
            // be older than the state it reports (a native window made anew
            // maps once more than it was asked to, and that event was still
            // queued at the next call-up), and a window in a frame of the
            // window manager shows once the frame maps.
            if (mapped && type == XCB_MAP_NOTIFY && isViewable(x, window)) return true;
            if (!mapped && type == XCB_UNMAP_NOTIFY && !isViewable(x, window)) return true;
        }
        if (xcb_connection_has_error(x) || childEnded(child)) return false;
        awaitDisplay(x, idle);
    }
    return false;
}

std::optional<xcb_window_t> waitForPanel(xcb_connection_t* x, xcb_atom_t pidAtom, pid_t child,
                                         std::chrono::seconds bound, const Idle& idle) {
    const auto ours = [&](xcb_window_t window) {
        return windowPid(x, window, pidAtom) == uint32_t(child) && isPanelSized(x, window);
    };
    std::vector<xcb_window_t> mapped;
    const auto until = Clock::now() + bound;
    while (Clock::now() < until) {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(x)) {
            Event event(raw, &std::free);
            const auto type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                // Watch each new top-level window; it may already be mapped
                // by the time the watch is set, so look once as well.
                const auto window = reinterpret_cast<xcb_create_notify_event_t*>(raw)->window;
                const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(x, window, XCB_CW_EVENT_MASK, &events);
                if (isViewable(x, window) && ours(window)) return window;
            } else if (type == XCB_MAP_NOTIFY) {
                // Shown once it is viewable, which a stale map event or one
                // of a window still waiting for its frame is not.
                const auto window = reinterpret_cast<xcb_map_notify_event_t*>(raw)->window;
                if (ours(window) && std::ranges::find(mapped, window) == mapped.end())
                    mapped.push_back(window);
                for (xcb_window_t candidate : mapped)
                    if (isViewable(x, candidate)) return candidate;
            }
        }
        if (xcb_connection_has_error(x) || childEnded(child)) return std::nullopt;
        awaitDisplay(x, idle);
    }
    return std::nullopt;
}

}  // namespace morlane::probe
