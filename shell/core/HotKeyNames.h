#pragma once

#include <array>
#include <string_view>

#include "shell/core/HotKeyAction.h"

namespace morlane {

// The four global shortcuts by name, in the order they are registered, with
// their default keys in the text form of a key sequence. Super stands for
// the Command key of other desktops. Ctrl+Alt+Space rather than Alt+Space,
// which every common window manager keeps for its window menu; Super+[ and
// Super+] rather than Ctrl+[ (Escape in every terminal).
struct HotKeyName {
    std::string_view name;
    std::string_view defaultKeys;
    HotKeyAction action;
};

inline constexpr std::array<HotKeyName, 4> kHotKeyNames{{
    {"toggleShowPanel", "Ctrl+Alt+Space", HotKeyAction::togglePanel},
    {"switchNextTab", "Meta+]", HotKeyAction::nextPage},
    {"switchPreviousTab", "Meta+[", HotKeyAction::previousPage},
    {"newTab", "Meta+Shift+N", HotKeyAction::newPage},
}};

// The name of the shortcut that does `action`.
constexpr std::string_view hotKeyName(HotKeyAction action) {
    for (const auto& hotKey : kHotKeyNames)
        if (hotKey.action == action) return hotKey.name;
    return {};
}

}  // namespace morlane
