#pragma once

#include <cstdint>

namespace morlane {

// What can be asked of the floating panel: the first three hot-key action
// codes (show 0, hide 1, toggle 2). Whoever carries the hot-key actions
// hands codes 0 to 2 to the panel as these; the tray, the hot corner and the
// single-instance hand-over ask for `show`.
enum class PanelRequest : std::uint8_t { show = 0, hide = 1, toggle = 2 };

}  // namespace morlane
