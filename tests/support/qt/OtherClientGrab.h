#pragma once

#include <xcb/xcb.h>

#include <memory>

#include "platform/qt/X11KeyGrabber.h"

namespace morlane::test {

// Another X client holding a key combination first, as another program's
// hot key does, until the object goes.
class OtherClientGrab {
public:
    OtherClientGrab(std::uint32_t keysym, std::uint16_t modifiers)
        : connection_(xcb_connect(nullptr, nullptr)),
          grabber_(std::make_unique<X11KeyGrabber>(connection_)),
          chord_{keysym, modifiers},
          grabbed_(grabber_->grab(chord_)) {}
    ~OtherClientGrab() {
        grabber_.reset();
        xcb_disconnect(connection_);
    }
    OtherClientGrab(const OtherClientGrab&) = delete;
    OtherClientGrab& operator=(const OtherClientGrab&) = delete;

    bool grabbed() const { return grabbed_; }

private:
    xcb_connection_t* connection_;
    std::unique_ptr<X11KeyGrabber> grabber_;
    X11Chord chord_;
    bool grabbed_;
};

}  // namespace morlane::test
