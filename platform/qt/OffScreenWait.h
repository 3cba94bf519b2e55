#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <vector>

#include <xcb/xcb.h>

namespace morlane {

// Waits for windows of this program that are being hidden to be off the
// screen. Hiding a window only asks the X server to unmap it; a window
// manager that framed it takes its frame down when it notices, and until
// then the frame still covers what lies beneath. So the frames of this
// program's visible top-level windows are noted when the object is made,
// before anything is hidden; `wait` then follows those of the windows hidden
// meanwhile until the desktop has unmapped (or destroyed) them.
//
// Without an X server (offscreen, Wayland) there is nothing to follow and
// `done` comes at once. `done` always runs later on the event loop, never
// inside `wait`.
class OffScreenWait final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit OffScreenWait(QObject* parent = nullptr);
    ~OffScreenWait() override;

    // `done(true)` once every window hidden since construction is off the
    // screen, `done(false)` when `limitMs` passed first. Once.
    void wait(int limitMs, std::function<void(bool offScreen)> done);

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Shown {
        QPointer<QWindow> window;
        // The outermost window below the root holding it: the window
        // manager's frame, or the window itself where none framed it.
        xcb_window_t outer = XCB_WINDOW_NONE;
    };

    xcb_window_t outermost(xcb_window_t window) const;
    bool isViewable(xcb_window_t window) const;
    void finish(bool offScreen);

    xcb_connection_t* connection_ = nullptr;
    std::vector<Shown> shown_;
    std::vector<xcb_window_t> pending_;
    std::function<void(bool)> done_;
    QTimer limit_;
    bool filtering_ = false;
};

}  // namespace morlane
