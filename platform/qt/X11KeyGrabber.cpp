#include "platform/qt/X11KeyGrabber.h"

#include <cstdlib>
#include <memory>

namespace morlane {
namespace {

constexpr std::uint32_t kNumLock = 0xff7f;
constexpr std::uint32_t kAltL = 0xffe9;
constexpr std::uint32_t kAltR = 0xffea;
constexpr std::uint32_t kSuperL = 0xffeb;
constexpr std::uint32_t kSuperR = 0xffec;

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

}  // namespace

X11KeyGrabber::X11KeyGrabber(xcb_connection_t* connection) : connection_(connection) {
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it))
        roots_.push_back(it.data->root);
    reloadMapping();
}

void X11KeyGrabber::reloadMapping() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    minKeycode_ = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> keyboard(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, minKeycode_, count), nullptr));
    keysyms_.clear();
    keysymsPerKeycode_ = 0;
    if (keyboard) {
        keysymsPerKeycode_ = keyboard->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
        keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(keyboard.get()));
    }
    Reply<xcb_get_modifier_mapping_reply_t> modifiers(xcb_get_modifier_mapping_reply(
        connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!modifiers) return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    numLockMask_ = maskOfKeysym(kNumLock, modifiers.get(), codes);
    if (auto alt = maskOfKeysym(kAltL, modifiers.get(), codes) |
                   maskOfKeysym(kAltR, modifiers.get(), codes))
        altMask_ = alt;
    if (auto super = maskOfKeysym(kSuperL, modifiers.get(), codes) |
                     maskOfKeysym(kSuperR, modifiers.get(), codes))
        superMask_ = super;
}

std::uint16_t X11KeyGrabber::maskOfKeysym(std::uint32_t keysym,
                                          const xcb_get_modifier_mapping_reply_t* reply,
                                          const xcb_keycode_t* codes) const {
    const auto wanted = keycodesOf(keysym);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i) {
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
        auto code = static_cast<xcb_keycode_t>(minKeycode_ + i / keysymsPerKeycode_);
        if (codes.empty() || codes.back() != code) codes.push_back(code);
    }
    return codes;
}

std::vector<std::uint16_t> X11KeyGrabber::lockVariants() const {
    std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (numLockMask_ != 0) {
        variants.push_back(numLockMask_);
        variants.push_back(static_cast<std::uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

bool X11KeyGrabber::grab(const X11Chord& chord) {
    const auto codes = keycodesOf(chord.keysym);
    if (codes.empty()) return false;
    struct Pending {
        xcb_window_t root;
        xcb_keycode_t code;
        std::uint16_t modifiers;
        xcb_void_cookie_t cookie;
    };
    std::vector<Pending> pending;
    for (auto root : roots_)
        for (auto code : codes)
            for (auto variant : lockVariants()) {
                const auto modifiers = static_cast<std::uint16_t>(chord.modifiers | variant);
                pending.push_back({root, code, modifiers,
                                   xcb_grab_key_checked(connection_, 1, root, modifiers, code,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
            }
    bool refused = false;
    std::vector<const Pending*> held;
    for (const auto& p : pending) {
        Reply<xcb_generic_error_t> error(xcb_request_check(connection_, p.cookie));
        if (error)
            refused = true;
        else
            held.push_back(&p);
    }
    if (refused)
        for (const auto* p : held) xcb_ungrab_key(connection_, p->code, p->root, p->modifiers);
    xcb_flush(connection_);
    return !refused;
}

void X11KeyGrabber::ungrab(const X11Chord& chord) {
    for (auto root : roots_)
        for (auto code : keycodesOf(chord.keysym))
            for (auto variant : lockVariants())
                xcb_ungrab_key(connection_, code, root,
                               static_cast<std::uint16_t>(chord.modifiers | variant));
    xcb_flush(connection_);
}

std::optional<std::size_t> X11KeyGrabber::match(const std::vector<X11Chord>& chords,
                                                xcb_keycode_t code, std::uint16_t state) const {
    constexpr std::uint16_t kRealModifiers = 0xff;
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
