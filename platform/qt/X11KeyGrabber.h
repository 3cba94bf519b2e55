#pragma once

#include <xcb/xcb.h>

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace morlane {

// A key combination as the X server sees it: a key symbol and the real
// modifier bits (Shift, Control, Mod1...) that must be held with it.
struct X11Chord {
    std::uint32_t keysym = 0;
    std::uint16_t modifiers = 0;
    auto operator<=>(const X11Chord&) const = default;
};

// Passive grabs of key combinations on every root window of one connection.
// A combination is grabbed for every key code that carries its symbol, and
// for each of those with Caps Lock and Num Lock on or off, so the lock keys
// never stop a hot key from working. Incoming key events are matched with
// the lock bits masked out. The grabber remembers the key codes it grabbed
// for each combination, so what it lets go is what it took, whatever the
// mapping says by then.
class X11KeyGrabber {
public:
    explicit X11KeyGrabber(xcb_connection_t* connection);

    // Reads the keyboard and modifier mappings again (after the layout
    // changed); the caller then calls `regrab` for its combinations. False
    // when nothing differs from before.
    bool reloadMapping();

    // The modifier bits of Alt and Super in the current mapping.
    std::uint16_t altMask() const { return altMask_; }
    std::uint16_t superMask() const { return superMask_; }

    // Grabs every variant of the chord; all or nothing. False when the server
    // refused one of them (another client holds it) or no key carries the
    // symbol.
    bool grab(const X11Chord& chord);
    // Lets go of what `grab` took for the chord (key codes another grabbed
    // chord also uses stay grabbed).
    void ungrab(const X11Chord& chord);
    // After `reloadMapping`: moves a grabbed chord to the key codes that
    // carry its symbol now, taking the new ones before letting the old go.
    // Nothing is sent when they did not move, so the keys never stop
    // working for a notification that changed nothing (one comes each time
    // another keyboard, or a tool typing through XTEST, starts typing).
    // False, with the chord let go, when the new ones are refused or no key
    // carries its symbol any more.
    bool regrab(const X11Chord& chord);

    // The chord a key press with this code and state matches, if any of the
    // given ones.
    std::optional<std::size_t> match(const std::vector<X11Chord>& chords, xcb_keycode_t code,
                                     std::uint16_t state) const;

    bool isRoot(xcb_window_t window) const;

private:
    // One passive grab as the server knows it.
    struct KeyGrab {
        xcb_window_t root;
        xcb_keycode_t code;
        std::uint16_t modifiers;
        auto operator<=>(const KeyGrab&) const = default;
    };
    // Every grab the chord needs under the current mapping, sorted.
    std::vector<KeyGrab> grabsFor(const X11Chord& chord) const;
    bool heldByOthers(const KeyGrab& grab, const X11Chord& owner) const;
    // Takes the grabs (all or nothing; ones already held are not asked for
    // again). False when the server refused one.
    bool take(const std::vector<KeyGrab>& grabs);
    void release(const std::vector<KeyGrab>& grabs, const X11Chord& owner);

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
    std::map<X11Chord, std::vector<KeyGrab>> held_;
};

}  // namespace morlane
