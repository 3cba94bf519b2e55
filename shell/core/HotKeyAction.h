#pragma once

#include <cstdint>
#include <optional>

namespace morlane {

// What a hot key asks for, sent on the hot-key bus as one byte. The panel
// handles the first three, the chat page controller the page actions; a
// subscriber ignores the codes it does not handle.
enum class HotKeyAction : std::uint8_t {
    showPanel = 0,
    hidePanel = 1,
    togglePanel = 2,
    nextPage = 3,
    previousPage = 4,
    newPage = 5,
};

// The action of a byte read back from the wire; other values are none.
inline std::optional<HotKeyAction> hotKeyActionFromRaw(std::uint8_t raw) {
    if (raw > static_cast<std::uint8_t>(HotKeyAction::newPage)) return std::nullopt;
    return static_cast<HotKeyAction>(raw);
}

}  // namespace morlane
