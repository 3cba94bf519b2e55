#pragma once

#include "shell/core/PanelRequest.h"

namespace morlane {

// The floating panel's rules for showing and hiding, apart from the window:
// `isDisplayed` follows the panel's own shows and hides; a toggle hides only
// a displayed panel that floats (a pinned one stays); losing the active
// window hides only a floating panel, and not while a file dialog it opened
// is being brought up.
//
// Only a panel that has been the active window since it was last shown is
// hidden for losing it. Hiding the active panel takes the focus from it, and
// the desktop says so a little later: when the panel is called up again at
// once (the hot key pressed twice), that news arrives after the new showing
// and, taken at its word, would hide the panel the user just called up.
class PanelVisibility {
public:
    enum class Step { show, hide };

    explicit PanelVisibility(bool pinned) : floating_(!pinned) {}

    bool isDisplayed() const { return isDisplayed_; }
    bool isFloating() const { return floating_; }

    // The pin setting changed: floating is its negation. The window stays
    // where and as it is.
    void setPinned(bool pinned) { floating_ = !pinned; }
    // Set while a file dialog of the panel comes up.
    void setShowingFilePanel(bool showing) { showingFilePanel_ = showing; }

    // What the window does for `request`; the state follows.
    Step handle(PanelRequest request);
    // The displayed panel became the active window.
    void activated() { activeSinceShown_ = isDisplayed_; }
    // The program stopped being the active one: whether to hide the panel.
    bool shouldHideOnDeactivation() const {
        return floating_ && !showingFilePanel_ && activeSinceShown_;
    }

private:
    bool isDisplayed_ = false;
    bool floating_;
    bool showingFilePanel_ = false;
    bool activeSinceShown_ = false;
};

}  // namespace morlane
