#pragma once

#include <QAbstractNativeEventFilter>
#include <QtGlobal>
#include <functional>

namespace morlane {

// Tells each time the X server gives the keyboard focus to one of our
// windows, as the server says it. The toolkit passes such news on only when
// its own record of the focused window changes; a window hidden and shown
// again quickly can get the focus back before that record lets go of it,
// and then the toolkit says nothing at all. Grabs of the keyboard (a hot key
// held down) are no change of focus and are not told. Main thread; without
// X11 nothing is ever told.
class WindowFocusWatch final : public QAbstractNativeEventFilter {
public:
    // `window` gives the native id of the window watched now (0 while it
    // has none): a window made anew keeps being watched.
    WindowFocusWatch(std::function<quintptr()> window, std::function<void()> focused);
    ~WindowFocusWatch() override;
    WindowFocusWatch(const WindowFocusWatch&) = delete;
    WindowFocusWatch& operator=(const WindowFocusWatch&) = delete;

    // Whether the watched window has the keyboard focus now, as the X
    // server answers it (news of the focus still on its way is no answer);
    // false without X11.
    bool holdsFocus() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<quintptr()> window_;
    std::function<void()> focused_;
    bool installed_ = false;
};

}  // namespace morlane
