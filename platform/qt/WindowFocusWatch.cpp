/*
 * Watches the X11 event stream for the focus reaching one window and calls back when it does. The
 * filter is installed only if the application runs on X11, and `nativeEventFilter` then judges
 * each event by itself, while `holdsFocus` asks the server directly. Both call `window_` afresh
 * each time, so no window id is kept.
 */
#include "platform/qt/WindowFocusWatch.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <utility>

namespace morlane {

WindowFocusWatch::WindowFocusWatch(std::function<quintptr()> window, std::function<void()> focused)
    : window_(std::move(window)), focused_(std::move(focused)) {
    if (qGuiApp && qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        qGuiApp->installNativeEventFilter(this);
        installed_ = true;
    }
}

WindowFocusWatch::~WindowFocusWatch() {
    if (installed_ && qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool WindowFocusWatch::holdsFocus() const {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    const quintptr watched = window_();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || watched == 0) return false;
    // Waits for the server's reply, so each call costs a round trip.
    auto* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const bool held = reply && reply->focus == watched;
    free(reply);
    return held;
}

bool WindowFocusWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client and is masked off: 0x89 counts as 9,
    // XCB_FOCUS_IN.
    if ((event->response_type & 0x7f) != XCB_FOCUS_IN) return false;
    const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
    // A grab starting or ending leaves the focus where it was; "pointer"
    // details speak of the window under the pointer, not of the focus.
    const bool grab = focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB;
    const bool pointer = focus->detail == XCB_NOTIFY_DETAIL_POINTER ||
                         focus->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT ||
                         focus->detail == XCB_NOTIFY_DETAIL_NONE;
    if (grab || pointer) return false;
    const quintptr watched = window_();
    if (watched != 0 && focus->event == watched) focused_();
    // Returning false leaves the event to the toolkit, which still needs it.
    return false;
}

}  // namespace morlane
