#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace morlane {

class AccountSettingsViewController;
class PendingSaves;
class Defaults;
class GlobalShortcuts;
class LaunchAtLogin;
class NotificationCenter;
class Scheduler;
class SecretStore;
class SettingsWindow;
class Toast;

// Makes the settings window with its general and account panes the first
// time it is shown and keeps it for the life of the application. The
// account pane's OpenAI and Azure tabs are made here; a back end of its own
// adds its tab with `addAccountTab`. Main thread.
class SettingsWindowController {
public:
    struct Services {
        Defaults& defaults;
        NotificationCenter& notifications;
        Scheduler& scheduler;
        SecretStore& secrets;
        Toast& toast;
        LaunchAtLogin& launchAtLogin;
        // The global shortcuts the general pane records; see
        // `setGlobalShortcuts`.
        GlobalShortcuts* shortcuts = nullptr;
        bool waylandSession = false;
        // Where a font size waiting for its second registers, so quitting
        // stores it.
        PendingSaves* pendingSaves = nullptr;
        // The panel: the window opens above it, centred on its screen.
        std::function<QWidget*()> panel;
    };
    // Makes a tab's view; the account pane takes it.
    using TabMaker = std::function<QWidget*()>;

    explicit SettingsWindowController(Services services);
    ~SettingsWindowController();
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    // A tab of the account pane at `position` among the tabs (OpenAI and
    // Azure come first; -1 puts it last), made with the window, or at once
    // when the window is already there.
    // `backEnd` names the back end the tab sets up, for `showAccountTab`.
    void addAccountTab(TabMaker make, QString label, int position = -1, QString backEnd = {});

    // The global shortcuts, once made, for the general pane's recorders;
    // given before the window is first shown (the pane is made then).
    void setGlobalShortcuts(GlobalShortcuts& shortcuts) { services_.shortcuts = &shortcuts; }

    // The status menu's settings item: the window on the pane last shown.
    void show();
    // A pane by its identifier: "general" or "account".
    void show(const QString& paneIdentifier);
    // The account pane on the tab of this back end ("openai", "azure",
    // "buildIn"); on the tab last shown for an empty or unknown one.
    void showAccountTab(const QString& backEnd);

    // None until first shown.
    SettingsWindow* window() const { return window_.get(); }

private:
    struct PendingTab {
        TabMaker make;
        QString label;
        int position;
        QString backEnd;
    };
    void build();
    void add(const PendingTab& tab);

    Services services_;
    std::vector<PendingTab> pendingTabs_;
    AccountSettingsViewController* account_ = nullptr;
    std::unique_ptr<SettingsWindow> window_;
};

}  // namespace morlane
