#include "shell/core/PanelVisibility.h"

namespace morlane {

PanelVisibility::Step PanelVisibility::handle(PanelRequest request) {
    const bool hide = request == PanelRequest::hide ||
                      (request == PanelRequest::toggle && isDisplayed_ && floating_);
    // A panel hidden, or shown from hidden, has not been active since.
    if (hide || !isDisplayed_) activeSinceShown_ = false;
    isDisplayed_ = !hide;
    return hide ? Step::hide : Step::show;
}

}  // namespace morlane
