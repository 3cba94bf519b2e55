#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

// What the start-up probes watch of a program's windows on an X display:
// its panel found by _NET_WM_PID, and the panel's maps and unmaps looked at
// as X events arrive rather than polled, so a figure is the program's own
// time plus an X round trip or two.
namespace morlane::probe {

using Clock = std::chrono::steady_clock;
template <class T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;
// Run between two looks at the display (a probe with an event loop of its
// own keeps it turning); may be empty.
using Idle = std::function<void()>;

double millisecondsSince(Clock::time_point start);

xcb_atom_t atom(xcb_connection_t* x, const char* name);
std::optional<uint32_t> windowPid(xcb_connection_t* x, xcb_window_t window, xcb_atom_t pidAtom);
bool isViewable(xcb_connection_t* x, xcb_window_t window);
// The panel is the program's first mapped window at least 200 px wide (its
// tray icon is smaller).
bool isPanelSized(xcb_connection_t* x, xcb_window_t window);

// Waits until the window is viewable (true) or no longer (false), looked at
// when a window maps or unmaps; false when the child ended or the bound
// passed.
bool waitForMapState(xcb_connection_t* x, xcb_window_t window, bool mapped, pid_t child,
                     std::chrono::seconds bound, const Idle& idle);

// Waits for the child's panel to be mapped; its window. The root window's
// substructure must be watched before the child starts.
std::optional<xcb_window_t> waitForPanel(xcb_connection_t* x, xcb_atom_t pidAtom, pid_t child,
                                         std::chrono::seconds bound, const Idle& idle);

}  // namespace morlane::probe
