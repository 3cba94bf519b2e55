#pragma once

#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace morlane {

class GlobalShortcuts;
class HotCornerMonitor;

// The tray icon with its menu, and the hot corner: the two ways besides the
// hot key to call the panel up. Both ask for the panel through `showPanel`.
// Without a tray host the icon is simply not there; `hasTray` tells.
//
// Hooks: `showSettings` and `sendFeedback` are given by the parts that own
// the settings window and the feedback mail; their entries stay hidden
// while unset. `checkForUpdates` and `quit` are the program's.
class AppStatusBar final : public QObject {
public:
    struct Actions {
        std::function<void()> showPanel;
        std::function<void()> showSettings;
        std::function<void()> checkForUpdates;
        std::function<void()> sendFeedback;
        std::function<void()> quit;
    };

    // Puts the icon into the tray (when there is one) and gives the corner
    // its action. The monitor is the caller's.
    AppStatusBar(Actions actions, HotCornerMonitor* monitor, QObject* parent = nullptr);
    ~AppStatusBar() override;

    bool hasTray() const;
    // Shows beside "Open Morlane" the keys that toggle the panel, as they
    // are bound now and whenever they change. `shortcuts` outlives this.
    void followPanelKeys(GlobalShortcuts& shortcuts);
    QMenu* menu() const { return menu_; }
    QSystemTrayIcon* statusItem() const { return statusItem_; }
    HotCornerMonitor* monitor() const { return monitor_; }

private:
    QAction* addEntry(const char* name, const std::string& title,
                      const std::function<void()>& action);
    void buildMenu();
    // `name`: the panel toggle's shortcut.
    void showPanelKeys(const GlobalShortcuts& shortcuts, const QString& name);

    Actions actions_;
    HotCornerMonitor* monitor_;
    QMenu* menu_;
    QAction* openEntry_ = nullptr;
    QSystemTrayIcon* statusItem_;
};

}  // namespace morlane
