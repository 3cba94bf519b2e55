/*
 * Builds the no-tray hint by choosing one text for the ways that work and putting the one about
 * settings on a line below it.
 */
#include "shell/core/PanelCallUpHint.h"

#include "foundation/LocalizedText.h"

namespace morlane {

PanelCallUpHint PanelCallUpHint::without(const PanelCallUpWays& ways) {
    PanelCallUpHint hint{LocalizedText::noTrayHint.value(), {}};
    // Tested first, so keys or a corner reported along with Wayland are left out.
    if (ways.wayland) {
        hint.detail = LocalizedText::callUpByDesktopShortcut.value();
    } else if (!ways.toggleKeys.empty()) {
        const auto& words =
            ways.hotCorner ? LocalizedText::callUpByCornerOrKeys : LocalizedText::callUpByKeys;
        // The keys follow the text after a space, so both texts must read well with the keys at
        // their end.
        hint.detail = words.value() + " " + ways.toggleKeys;
    } else if (ways.hotCorner) {
        hint.detail = LocalizedText::callUpByCorner.value();
    } else {
        hint.detail = LocalizedText::callUpByCommand.value();
    }
    // The tray menu is where settings open otherwise.
    hint.detail += "\n" + LocalizedText::settingsWithoutTray.value();
    return hint;
}

}  // namespace morlane
