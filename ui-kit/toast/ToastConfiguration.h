#pragma once

#include <optional>
#include <string>

#include "platform/Published.h"
#include "ui-kit/toast/AlertToast.h"

namespace morlane {

// What the next toast looks like.
struct ToastConfiguration {
    std::string title;
    std::optional<std::string> subTitle;
    AlertToast::DisplayMode displayMode = AlertToast::DisplayMode::hud();
    AlertToast::DismissMode dismissMode = AlertToast::DismissMode::auto_;
    AlertToast::AlertType alertType = AlertToast::AlertType::regular();
    AlertToast::AlertStyle alertStyle;
    // Points down from where the layout puts the toast.
    double offsetY = 15;
    // Seconds before a timed toast goes.
    double duration = 1;

    // An empty HUD that goes after a second, on the "system-white"
    // background, 15 points down. Made once.
    static const ToastConfiguration& default_();
    // The waiting toast: a spinner in an alert box, with no style of its
    // own (so on the blurred host); it stays until dismissed.
    static ToastConfiguration loading();
};

// The one toast's state: whether it is to be on screen, and what it shows.
// Changing `configuration` alone tells nobody; `present` shows it.
struct ToastViewModel {
    Published<bool> showToast{false};
    ToastConfiguration configuration = ToastConfiguration::default_();
};

}  // namespace morlane
