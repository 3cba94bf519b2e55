#pragma once

#include "shell/core/PanelRequest.h"

namespace morlane {

// The floating panel's rules for showing and hiding, apart from the window:
// `isDisplayed` follows the panel's own shows and hides; a toggle hides only
// a displayed panel that floats (a pinned one stays); losing the active
// window hides only a floating panel, and not while a file dialog it opened
// is being brought up.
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
    // The panel stopped being the active window: whether to hide it.
    bool shouldHideOnDeactivation() const { return floating_ && !showingFilePanel_; }

private:
    bool isDisplayed_ = false;
    bool floating_;
    bool showingFilePanel_ = false;
};

}  // namespace morlane
