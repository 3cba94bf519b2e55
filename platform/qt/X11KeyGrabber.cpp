/*
 * Grabs key chords on every root window and finds which chord a key event belongs to.
 * `reloadMapping` fetches the keyboard and modifier maps, from which `grabsFor` turns a chord into
 * concrete grabs, one for each root, keycode and lock state. `take` and `release` talk to the
 * server, and `held_` records which grabs belong to which chord, since two chords may share one.
 * After a mapping change the held grabs stay as they were until `regrab` is called for each chord.
 */
#include "platform/qt/X11KeyGrabber.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <tuple>

namespace morlane {
namespace {

constexpr std::uint32_t kNumLock = 0xff7f;
constexpr std::uint32_t kAltL = 0xffe9;
constexpr std::uint32_t kAltR = 0xffea;
constexpr std::uint32_t kSuperL = 0xffeb;
constexpr std::uint32_t kSuperR = 0xffec;

// Replies and errors from xcb are allocated with malloc, so they have to go through free and not
// delete.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XReply = std::unique_ptr<T, FreeReply>;

}  // namespace

X11KeyGrabber::X11KeyGrabber(xcb_connection_t* connection) : connection_(connection) {
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it))
        roots_.push_back(it.data->root);
    reloadMapping();
}

bool X11KeyGrabber::reloadMapping() {
    // `now` gives references to the members and `was` holds copies, so comparing them at the end
    // tells whether the reload changed anything that grabs or matching depend on.
    const auto now = [this] {
        return std::tie(minKeycode_, keysymsPerKeycode_, keysyms_, numLockMask_, altMask_,
                        superMask_);
    };
    const auto was = std::make_tuple(minKeycode_, keysymsPerKeycode_, keysyms_, numLockMask_,
                                     altMask_, superMask_);
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    minKeycode_ = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XReply<xcb_get_keyboard_mapping_reply_t> keyboard(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, minKeycode_, count), nullptr));
    // Without a reply the table stays empty, and `keycodesOf` then finds no key for any keysym.
    keysyms_.clear();
    keysymsPerKeycode_ = 0;
    if (keyboard) {
        keysymsPerKeycode_ = keyboard->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
        keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(keyboard.get()));
    }
    XReply<xcb_get_modifier_mapping_reply_t> modifiers(xcb_get_modifier_mapping_reply(
        connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (modifiers) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
        // This has to follow the keysym table above, because `maskOfKeysym` looks keycodes up in
        // it. Num Lock may end up as 0, on no modifier; Alt and Super keep their former masks when
        // no key for them is found.
        numLockMask_ = maskOfKeysym(kNumLock, modifiers.get(), codes);
        if (auto alt = maskOfKeysym(kAltL, modifiers.get(), codes) |
                       maskOfKeysym(kAltR, modifiers.get(), codes))
            altMask_ = alt;
        if (auto super = maskOfKeysym(kSuperL, modifiers.get(), codes) |
                         maskOfKeysym(kSuperR, modifiers.get(), codes))
            superMask_ = super;
    }
    return now() != was;
}

std::uint16_t X11KeyGrabber::maskOfKeysym(std::uint32_t keysym,
                                          const xcb_get_modifier_mapping_reply_t* reply,
                                          const xcb_keycode_t* codes) const {
    const auto wanted = keycodesOf(keysym);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i) {
            // The reply is a flat table of eight rows, one per modifier from Shift to Mod5. With 4
            // keycodes per modifier, index 17 is row 4, so the mask is 1 << 4 = 0x10, Mod2. Unused
            // places hold 0 and are skipped.
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            for (auto w : wanted)
                if (code != 0 && code == w) return static_cast<std::uint16_t>(1u << modifier);
        }
    return 0;
}

std::vector<xcb_keycode_t> X11KeyGrabber::keycodesOf(std::uint32_t keysym) const {
    std::vector<xcb_keycode_t> codes;
    if (keysymsPerKeycode_ <= 0) return codes;
    for (std::size_t i = 0; i < keysyms_.size(); ++i) {
        if (keysyms_[i] != keysym) continue;
        // Each keycode owns a run of `keysymsPerKeycode_` entries. With a lowest keycode of 8 and
        // 7 entries each, index 20 gives 8 + 20 / 7 = 10. Equal codes come one after another, so
        // comparing with the last is enough to drop duplicates.
        auto code = static_cast<xcb_keycode_t>(minKeycode_ + i / keysymsPerKeycode_);
        if (codes.empty() || codes.back() != code) codes.push_back(code);
    }
    return codes;
}

// A grab matches the modifier state exactly, so a chord grabbed without these variants would go
// dead while Caps Lock or Num Lock is on. There are 2 states without a Num Lock modifier and 4
// with one.
std::vector<std::uint16_t> X11KeyGrabber::lockVariants() const {
    std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (numLockMask_ != 0) {
        variants.push_back(numLockMask_);
        variants.push_back(static_cast<std::uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

std::vector<X11KeyGrabber::KeyGrab> X11KeyGrabber::grabsFor(const X11Chord& chord) const {
    std::vector<KeyGrab> grabs;
    for (auto root : roots_)
        for (auto code : keycodesOf(chord.keysym))
            for (auto variant : lockVariants())
                grabs.push_back(
                    {root, code, static_cast<std::uint16_t>(chord.modifiers | variant)});
    // The order is relied on elsewhere: `heldByOthers` and `take` search these lists by bisection,
    // and `regrab` takes a set difference of them.
    std::ranges::sort(grabs);
    grabs.erase(std::unique(grabs.begin(), grabs.end()), grabs.end());
    return grabs;
}

bool X11KeyGrabber::heldByOthers(const KeyGrab& grab, const X11Chord& owner) const {
    for (const auto& [chord, grabs] : held_)
        if (chord != owner && std::ranges::binary_search(grabs, grab)) return true;
    return false;
}

bool X11KeyGrabber::take(const std::vector<KeyGrab>& grabs) {
    std::vector<std::pair<KeyGrab, xcb_void_cookie_t>> asked;
    for (const auto& grab : grabs) {
        // Grabs already held, for this chord or another, are not asked for again; they also stay
        // out of `taken`, so undoing a refusal cannot release them.
        const bool ours = std::ranges::any_of(
            held_, [&](const auto& held) { return std::ranges::binary_search(held.second, grab); });
        if (ours) continue;
        asked.emplace_back(
            grab, xcb_grab_key_checked(connection_, 1, grab.root, grab.modifiers, grab.code,
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    std::vector<KeyGrab> taken;
    for (const auto& [grab, cookie] : asked) {
        // All requests went out before the first answer is awaited, which spares a round trip for
        // each.
        XReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
        if (error)
            refused = true;
        else
            taken.push_back(grab);
    }
    // All or nothing: one refused grab, as when another client has the key, gives back the new
    // ones that succeeded.
    if (refused)
        for (const auto& grab : taken)
            xcb_ungrab_key(connection_, grab.code, grab.root, grab.modifiers);
    xcb_flush(connection_);
    return !refused;
}

void X11KeyGrabber::release(const std::vector<KeyGrab>& grabs, const X11Chord& owner) {
    for (const auto& grab : grabs)
        if (!heldByOthers(grab, owner))
            xcb_ungrab_key(connection_, grab.code, grab.root, grab.modifiers);
    xcb_flush(connection_);
}

bool X11KeyGrabber::grab(const X11Chord& chord) {
    auto grabs = grabsFor(chord);
    if (grabs.empty() || !take(grabs)) return false;
    held_[chord] = std::move(grabs);
    return true;
}

void X11KeyGrabber::ungrab(const X11Chord& chord) {
    const auto held = held_.find(chord);
    if (held == held_.end()) return;
    const auto grabs = std::move(held->second);
    held_.erase(held);
    release(grabs, chord);
}

bool X11KeyGrabber::regrab(const X11Chord& chord) {
    const auto held = held_.find(chord);
    // A chord not held, for instance after an earlier failure, is simply grabbed anew.
    if (held == held_.end()) return grab(chord);
    auto wanted = grabsFor(chord);
    if (wanted == held->second) return true;
    // The old grabs belong to an outdated mapping, so on failure the chord is let go entirely.
    if (wanted.empty() || !take(wanted)) {
        ungrab(chord);
        return false;
    }
    // New grabs are taken before old ones go, and those in both lists are never released in
    // between.
    std::vector<KeyGrab> stale;
    std::ranges::set_difference(held->second, wanted, std::back_inserter(stale));
    held->second = std::move(wanted);
    release(stale, chord);
    return true;
}

std::optional<std::size_t> X11KeyGrabber::match(const std::vector<X11Chord>& chords,
                                                xcb_keycode_t code, std::uint16_t state) const {
    constexpr std::uint16_t kRealModifiers = 0xff;
    // Keeps the eight modifier bits, dropping pointer buttons and keyboard group, then removes the
    // locks. With Num Lock on 0x10, a state of 0x14 becomes 0x04, plain Control. The first chord
    // that fits wins.
    const auto clean =
        static_cast<std::uint16_t>(state & kRealModifiers & ~(XCB_MOD_MASK_LOCK | numLockMask_));
    for (std::size_t i = 0; i < chords.size(); ++i) {
        if (chords[i].modifiers != clean) continue;
        for (auto c : keycodesOf(chords[i].keysym))
            if (c == code) return i;
    }
    return std::nullopt;
}

bool X11KeyGrabber::isRoot(xcb_window_t window) const {
    for (auto root : roots_)
        if (root == window) return true;
    return false;
}

}  // namespace morlane
