#include "platform/qt/RawPointerMotion.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QCursor>
#include <QGuiApplication>
#include <cstdlib>

namespace morlane {

namespace {

xcb_connection_t* x11Connection() {
    const auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* connection) {
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : XCB_NONE;
}

}  // namespace

RawPointerMotion::RawPointerMotion(QObject* parent) : QObject(parent) {}

RawPointerMotion::~RawPointerMotion() {
    stop();
}

bool RawPointerMotion::start() {
    if (running_) return true;
    auto* connection = x11Connection();
    if (!connection) return false;
    if (xinputOpcode_ < 0) {
        const auto* extension = xcb_get_extension_data(connection, &xcb_input_id);
        if (!extension || !extension->present) return false;
        // The toolkit has already agreed on a version 2.x with the server,
        // and the server refuses a second, different one: asking for the
        // same as the toolkit's newest only confirms it.
        auto cookie = xcb_input_xi_query_version(connection, 2, 2);
        auto* version = xcb_input_xi_query_version_reply(connection, cookie, nullptr);
        const bool tooOld = version && version->major_version < 2;
        std::free(version);
        if (tooOld) return false;
        xinputOpcode_ = extension->major_opcode;
    }
    if (!select(true)) return false;
    qApp->installNativeEventFilter(this);
    running_ = true;
    return true;
}

void RawPointerMotion::stop() {
    if (!running_) return;
    running_ = false;
    if (qApp) qApp->removeNativeEventFilter(this);
    select(false);
}

bool RawPointerMotion::select(bool motion) {
    auto* connection = x11Connection();
    if (!connection) return false;
    // The master devices only: the toolkit keeps its own selection on the
    // root for all devices, which a selection of ours for them would replace.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                motion ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0u};
    auto cookie =
        xcb_input_xi_select_events_checked(connection, rootWindow(connection), 1, &selection.head);
    auto* error = xcb_request_check(connection, cookie);
    std::free(error);
    return error == nullptr;
}

bool RawPointerMotion::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return false;
    const auto* generic = static_cast<const xcb_ge_generic_event_t*>(message);
    if (generic->extension != xinputOpcode_ || generic->event_type != XCB_INPUT_RAW_MOTION)
        return false;
    if (!readPending_) {
        readPending_ = true;
        QMetaObject::invokeMethod(this, &RawPointerMotion::readPosition, Qt::QueuedConnection);
    }
    // Nobody else asked for raw motion: the toolkit has nothing to do with it.
    return true;
}

void RawPointerMotion::readPosition() {
    readPending_ = false;
    if (running_) emit pointerMoved(QCursor::pos());
}

}  // namespace morlane
