#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "shell/core/HotKeyBus.h"

class QShortcut;
class QWidget;

namespace morlane {

class GlobalShortcuts;
class Toaster;

// Turns the four named global shortcuts into actions on the hot-key bus and
// tells the user when a shortcut cannot work: keys held by another program
// (a warning toast naming them and where to choose others), or no way for
// keys to reach us on this session (no X11 grabs and no working portal:
// said once, with the command a desktop shortcut can run instead).
class HotKeyFactory final : public QObject, public HotKeyPublisher {
public:
    HotKeyFactory(HotKeyBus& bus, GlobalShortcuts& shortcuts, Toaster& toaster,
                  QObject* parent = nullptr);

    HotKeyBus& eventBus() const override { return bus_; }

    // Registers every named shortcut with its default keys, in table order.
    // Called once at launch.
    void registerHotKeys();

    // Inside the panel the page actions also answer Ctrl+], Ctrl+[ and
    // Ctrl+Shift+N as ordinary shortcuts of `window`, which global grabs of
    // those keys would take from every other program.
    static std::vector<QShortcut*> addPageShortcuts(QWidget* window, HotKeyBus& bus);

private:
    void reportRefusal(const QString& name, const QString& keys);
    void reportPortalState();
    void reportNoRoute();

    HotKeyBus& bus_;
    GlobalShortcuts& shortcuts_;
    Toaster& toaster_;
    bool noRouteReported_ = false;
};

}  // namespace morlane
