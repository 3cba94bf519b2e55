#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

#include <xcb/xcb.h>

class QScreen;

namespace morlane {

// Reads what a screen shows. The toolkit's own grab asks the X server for the
// pixels over the socket, which for a 4K screen means some 33 MB copied
// through it in pieces; on a local server the shared-memory extension lets
// the server write them straight into memory this process maps instead.
//
// That route is taken when the extension is there, the display is local and
// the root window has the common layout (depth 24 in 32-bit little-endian
// pixels, 8 bits a colour); otherwise, or when the server refuses a request,
// the toolkit's grab is used. Both give the same image: Format_RGB32 at the
// screen's device pixel ratio.
//
// The segment is kept for the next grab while the object lives (mapping
// fresh memory costs more than reading the screen), so an object is meant to
// live for one capture of all screens and must not outlive the connection.
// The segment is marked for removal as soon as the server has it: nothing is
// left behind however the process ends.
class ScreenGrab {
public:
    enum class Route { sharedMemory, toolkit };

    // `preferred` toolkit: always the toolkit's grab (to compare the two).
    explicit ScreenGrab(Route preferred = Route::sharedMemory);
    ~ScreenGrab();
    ScreenGrab(const ScreenGrab&) = delete;
    ScreenGrab& operator=(const ScreenGrab&) = delete;

    // The whole of `screen`; a null image when it could not be read at all.
    QImage grab(QScreen& screen);

    // The route the last `grab` took.
    Route lastRoute() const { return lastRoute_; }

    // The shared-memory route alone: the region `native` (in the server's
    // pixels) of `root`. Nothing when the server or the root window does not
    // allow it; `failure` then tells why.
    std::optional<QImage> grabRootRegion(xcb_connection_t* connection, xcb_window_t root,
                                         QRect native, QString* failure = nullptr);

private:
    class Segment;

    std::optional<QImage> grabShared(QScreen& screen);
    bool ensureSegment(xcb_connection_t* connection, std::size_t bytes, QString* failure);

    Route preferred_;
    Route lastRoute_ = Route::toolkit;
    std::unique_ptr<Segment> segment_;
};

}  // namespace morlane
