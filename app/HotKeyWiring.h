#pragma once

#include <functional>

#include "foundation/Toaster.h"
#include "platform/qt/GlobalShortcuts.h"
#include "shell/HotKeyFactory.h"
#include "shell/core/HotKeyBus.h"
#include "shell/core/PanelRequest.h"

class QWidget;

namespace morlane {

class Defaults;
class Scheduler;
class Toast;

// The program's global hot keys: the one hot-key bus, the keys grabbed on
// the desktop and the factory that turns them into bus actions. The panel's
// actions (show, hide, toggle) on the bus become panel requests, whoever
// posts them (a hot key, a screenshot hiding the panel); the page actions
// stay on the bus for the page.
class HotKeyWiring {
public:
    using PanelPoster = std::function<void(PanelRequest)>;

    // A refused key is told in a toast over `panel()`, whatever window is
    // active then (the panel may not have the focus yet at start-up).
    HotKeyWiring(Scheduler& mainThread, Defaults& defaults, Toast& toast,
                 std::function<QWidget*()> panel, PanelPoster postPanelRequest);
    HotKeyWiring(const HotKeyWiring&) = delete;
    HotKeyWiring& operator=(const HotKeyWiring&) = delete;

    // Grabs the keys (the user's or the defaults); once, after the panel is up.
    void registerHotKeys() { factory_.registerHotKeys(); }

    // The page actions also answer their in-window keys inside `window`.
    void addPageShortcuts(QWidget* window);

    HotKeyBus& bus() { return bus_; }
    GlobalShortcuts& shortcuts() { return shortcuts_; }

private:
    // Toasts over the panel rather than over whatever is active.
    class PanelToaster final : public Toaster {
    public:
        PanelToaster(morlane::Toast& toast, std::function<QWidget*()> panel)
            : toast_(toast), panel_(std::move(panel)) {}
        void show(const Toaster::Toast& toast) override;
        void showError(std::exception_ptr error) override;

    private:
        morlane::Toast& toast_;
        std::function<QWidget*()> panel_;
    };

    HotKeyBus bus_;
    GlobalShortcuts shortcuts_;
    PanelToaster toaster_;
    HotKeyFactory factory_;
    HotKeySubscription panelActions_;
};

}  // namespace morlane
