/*
 * Connects the hot-key bus to the panel and to the toasts that report key problems. The factory
 * puts grabbed keys on the bus, and a subscription here forwards the panel's actions as requests.
 */
#include "app/HotKeyWiring.h"

#include "ui-kit/toast/Toast.h"

namespace morlane {

namespace {

// The panel's share of the hot-key actions, as a panel request.
std::optional<PanelRequest> panelRequestOf(HotKeyAction action) {
    // Page actions are listed by name instead of under a default, so compilers that check enum
    // switches can point out a newly added action.
    switch (action) {
        case HotKeyAction::showPanel:
            return PanelRequest::show;
        case HotKeyAction::hidePanel:
            return PanelRequest::hide;
        case HotKeyAction::togglePanel:
            return PanelRequest::toggle;
        case HotKeyAction::nextPage:
        case HotKeyAction::previousPage:
        case HotKeyAction::newPage:
            break;
    }
    return std::nullopt;
}

}  // namespace

// Declaration order matters: the factory is given the bus, shortcuts and toaster made before it,
// and the subscription, declared last, is dropped before the bus it listens to.
HotKeyWiring::HotKeyWiring(Scheduler& mainThread, Defaults& defaults, Toast& toast,
                           std::function<QWidget*()> panel, PanelPoster postPanelRequest)
    : bus_(mainThread),
      shortcuts_(defaults),
      toaster_(toast, std::move(panel)),
      factory_(bus_, shortcuts_, toaster_),
      panelActions_(bus_, [post = std::move(postPanelRequest)](HotKeyAction action) {
          // `togglePanel` posts a toggle; `nextPage` maps to nothing and posts nothing.
          if (const auto request = panelRequestOf(action)) post(*request);
      }) {}

void HotKeyWiring::addPageShortcuts(QWidget* window) {
    HotKeyFactory::addPageShortcuts(window, bus_);
}

void HotKeyWiring::PanelToaster::show(const Toaster::Toast& toast) {
    // The panel is asked for at each toast, not stored, so it may be made after this object.
    toast_.show(toast.kind, panel_(), toast.title,
                toast.subtitle.empty() ? std::nullopt : std::optional(toast.subtitle),
                toast.duration);
}

void HotKeyWiring::PanelToaster::showError(std::exception_ptr error) {
    toast_.showError(std::move(error), panel_());
}

}  // namespace morlane
