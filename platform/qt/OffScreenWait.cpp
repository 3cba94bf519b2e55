/*
 * Follows X11 windows from being hidden until the server reports them unmapped or destroyed. The
 * constructor pairs each visible top-level window with its outermost ancestor; `wait` picks those
 * hidden since, drops the ones already off the screen and watches the rest through a native event
 * filter. That filter and the single-shot timer both lead to `finish`, and whichever gets there
 * first delivers the result. Without an xcb connection both lists stay empty, so the wait succeeds
 * on a later turn of the loop.
 */
#include "platform/qt/OffScreenWait.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace morlane {

namespace {

// Replies from xcb are malloc'ed and belong to the caller, hence `free` as the deleter.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

}  // namespace

OffScreenWait::OffScreenWait(QObject* parent) : QObject(parent) {
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] { finish(false); });
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 != nullptr) connection_ = x11->connection();
    if (connection_ == nullptr) return;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // The handle is checked first because `winId` would create a native window for one that
        // has none yet.
        if (!window->isVisible() || window->handle() == nullptr) continue;
        shown_.push_back({window, outermost(static_cast<xcb_window_t>(window->winId()))});
    }
}

OffScreenWait::~OffScreenWait() {
    if (filtering_) QCoreApplication::instance()->removeNativeEventFilter(this);
}

xcb_window_t OffScreenWait::outermost(xcb_window_t window) const {
    // Climbs one parent per round trip: with window 5 in frame 9 below the root, the first reply
    // moves to 9, the second names the root as parent, and 9 is returned. A failed query keeps the
    // last window reached.
    for (int depth = 0; depth < 16; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr),
            &std::free);
        if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) break;
        window = tree->parent;
    }
    return window;
}

bool OffScreenWait::isViewable(xcb_window_t window) const {
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window),
                                        nullptr),
        &std::free);
    // A window that is gone is off the screen too.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

void OffScreenWait::wait(int limitMs, std::function<void(bool offScreen)> done) {
    done_ = std::move(done);
    for (const auto& shown : shown_) {
        if (shown.window && shown.window->isVisible()) continue;
        const bool ownWindow =
            shown.window && shown.outer == static_cast<xcb_window_t>(shown.window->winId());
        // The toolkit chose the events of its own windows; a frame's are
        // asked for here, before its state is read, so no unmap is missed.
        if (!ownWindow) {
            // Setting the mask replaces the one this client had on that window, so a live toolkit
            // window must not get here.
            const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(connection_, shown.outer, XCB_CW_EVENT_MASK, &events);
        }
        // The answer comes after the server has handled the unmap asked
        // for before it.
        if (isViewable(shown.outer)) pending_.push_back(shown.outer);
    }
    shown_.clear();
    if (pending_.empty()) {
        QTimer::singleShot(0, this, [this] { finish(true); });
        return;
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    filtering_ = true;
    limit_.start(limitMs);
}

bool OffScreenWait::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client; without it 0x92 reads as 0x12, an ordinary
    // unmap.
    const auto type = event->response_type & 0x7f;
    xcb_window_t window = XCB_WINDOW_NONE;
    if (type == XCB_UNMAP_NOTIFY)
        window = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
    else if (type == XCB_DESTROY_NOTIFY)
        window = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
    else
        return false;
    std::erase(pending_, window);
    // Finished a turn later: the event is still being delivered.
    if (pending_.empty() && filtering_) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        filtering_ = false;
        QTimer::singleShot(0, this, [this] { finish(true); });
    }
    return false;
}

void OffScreenWait::finish(bool offScreen) {
    limit_.stop();
    if (filtering_) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        filtering_ = false;
    }
    // The timer runs until `finish`, so it and a queued success may both call here; emptying
    // `done_` first makes the second call do nothing.
    if (auto done = std::exchange(done_, {})) done(offScreen);
}

}  // namespace morlane
