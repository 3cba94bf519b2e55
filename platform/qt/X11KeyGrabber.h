#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace morlane {

// A key combination as the X server sees it: a key symbol and the real
// modifier bits (Shift, Control, Mod1...) that must be held with it.
struct X11Chord {
    std::uint32_t keysym = 0;
    std::uint16_t modifiers = 0;
    bool operator==(const X11Chord&) const = default;
};

// Passive grabs of key combinations on every root window of one connection.
// A combination is grabbed for every key code that carries its symbol, and
// for each of those with Caps Lock and Num Lock on or off, so the lock keys
// never stop a hot key from working. Incoming key events are matched with
// the lock bits masked out.
class X11KeyGrabber {
public:
    explicit X11KeyGrabber(xcb_connection_t* connection);

    // Reads the keyboard and modifier mappings again (after the layout
    // changed); the caller grabs its combinations again afterwards.
    void reloadMapping();

    // The modifier bits of Alt and Super in the current mapping.
    std::uint16_t altMask() const { return altMask_; }
    std::uint16_t superMask() const { return superMask_; }

    // Grabs every variant of the chord; all or nothing. False when the server
    // refused one of them (another client holds it) or no key carries the
    // symbol.
    bool grab(const X11Chord& chord);
    void ungrab(const X11Chord& chord);

    // The chord a key press with this code and state matches, if any of the
    // given ones.
    std::optional<std::size_t> match(const std::vector<X11Chord>& chords, xcb_keycode_t code,
                                     std::uint16_t state) const;

    bool isRoot(xcb_window_t window) const;

private:
    std::vector<xcb_keycode_t> keycodesOf(std::uint32_t keysym) const;
    std::uint16_t maskOfKeysym(std::uint32_t keysym, const xcb_get_modifier_mapping_reply_t* reply,
                               const xcb_keycode_t* codes) const;
    std::vector<std::uint16_t> lockVariants() const;

    xcb_connection_t* connection_;
    std::vector<xcb_window_t> roots_;
    xcb_keycode_t minKeycode_ = 8;
    int keysymsPerKeycode_ = 0;
    std::vector<xcb_keysym_t> keysyms_;
    std::uint16_t numLockMask_ = 0;
    std::uint16_t altMask_ = XCB_MOD_MASK_1;
    std::uint16_t superMask_ = XCB_MOD_MASK_4;
};

}  // namespace morlane
