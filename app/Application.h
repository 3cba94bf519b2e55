#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/CloudWiring.h"
#include "app/HotKeyWiring.h"
#include "app/MainBundleTexts.h"
#include "app/ScreenshotCleanup.h"
#include "platform/MainThreadRelay.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/IniDefaults.h"
#include "platform/qt/KeychainSecretStore.h"
#include "platform/qt/QtScheduler.h"
#include "shell/core/PanelRequest.h"
#include "shell/core/PendingSaves.h"
#include "shell/core/UpdateFeed.h"
#include "store/ImageCache.h"
#include "store/OldDatabaseCopy.h"
#include "ui-kit/AlertDialog.h"
#include "ui-kit/toast/Toast.h"

class QUrl;
class QWidget;

namespace morlane {

class AppDatabaseChatStore;
class AppStatusBar;
class AssistantEditorWiring;
class AppStore;
class BackendService;
class ChatViewModel;
class CalculatorTokenCounter;
class ChatEngineLifetime;
class ConversationWiring;
class CurlURLSession;
class HomeWindow;
class ImageLoader;
class HistoryWiring;
class HotCornerMonitor;
class LaunchAtLogin;
class SettingsWindowController;
class SessionClientFactory;
class SingleInstance;
class TabIconLoading;
class TokenCalculator;

// What the application hands to the desktop, replaceable for tests.
struct ApplicationHooks {
    // Opens a link in the desktop's program for it (a mailto: link in the
    // user's mail program); empty: QDesktopServices.
    std::function<bool(const QUrl&)> openUrl;
};

// The composition root: the one place that makes the concrete services and
// hands them to the engine and the windows. Made after the application
// object and dropped before it.
//
// Start-up, in order: A, the tray icon with the hot corner, then the old and
// the current database file; the panel with its first page; B, the
// single-instance server that takes the links and launches of later starts;
// then, once the keychain has answered, the start's own arguments as a later
// start's (the panel shown unless they hide it, a sign-in link handed on),
// and C: pending
// crash reports, cloud sync, the token encoding's load, the global hot keys,
// the removal of screenshots no message refers to, and once per
// installation the image cache's clear. `startupSteps` lists
// what ran, in order.
//
// Quitting (the tray's Quit, SIGTERM, the session's end) first saves what
// waits on a timer and the replies still streaming, then ends the engine
// (its transfers cancelled, the transport's thread joined), closes the
// databases, and lets the scheduler go last.
class Application {
public:
    Application(SingleInstance& instance, ApplicationHooks hooks = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // `arguments` are this start's own (without the program's name): they
    // are acted on as a later start's would be, once the panel can be shown.
    void start(std::vector<std::string> arguments = {});

    // Where every panel request goes: the tray, the hot corner, a later
    // launch, and the hot keys once registered.
    void postPanelRequest(PanelRequest request);

    // Saves what would be lost by quitting now, without quitting (the
    // session manager asks before it ends the session).
    void saveEverythingPending();

    // The update check of the tray menu; its answer shows in a message box.
    void checkForUpdates();

    // The assistant editor over the panel, in create mode (the chat page's
    // "New" item); one at a time.
    void openAssistantEditor();

    HomeWindow* panel() const { return panel_.get(); }
    AppStatusBar* statusBar() const { return statusBar_.get(); }
    Toast& toast() { return toast_; }
    // The hot-key bus: the global keys, the screenshot's hide and show, and
    // the page actions for the page.
    HotKeyBus& hotKeyBus() { return hotKeys_.bus(); }
    GlobalShortcuts& globalShortcuts() { return hotKeys_.shortcuts(); }
    PendingSaves& pendingSaves() { return pendingSaves_; }
    const std::vector<std::string>& startupSteps() const { return startupSteps_; }
    // The one chat view model once the first view has asked for it; null
    // before that and after quitting.
    std::shared_ptr<ChatViewModel> chatViewModel() const;
    // The settings window, made the first time it is shown: `show()` for
    // the status menu, `show("account")` when a reply needs a sign-in or a
    // key; a back end of its own adds its tab through `addAccountTab`.
    SettingsWindowController& settingsWindowController() { return *settingsWindowController_; }
    // The conversation page's history hook (`showHistory` with its button).
    HistoryWiring& history() { return *history_; }

private:
    void reportKeychainFailure(const KeychainSecretStore::Failure& failure);
    void setUpStatusItem();
    void openStores();
    void makePanel();
    QWidget* makeFirstPage();
    void listenForLaunches();
    void showPanel();
    void showDatabaseNotices();
    void actOnOwnArguments();
    void sendFeedback();
    void launchFinished();
    void clearCacheOnce();
    void showNoTrayHint();
    std::string grabbedToggleKeys();
    void handleLaunch(const std::vector<std::string>& arguments);
    void showUpdateResult(const UpdateFeed::Result& result);
    std::shared_ptr<class ChatViewModel> makeChatViewModel();
    std::shared_ptr<BackendService> backendService();
    void shutDown();

    SingleInstance& instance_;
    ApplicationHooks hooks_;
    std::vector<std::string> ownArguments_;
    bool ownLaunchPending_ = false;
    QtScheduler scheduler_;
    IniDefaults defaults_;
    NotificationCenter notifications_;
    KeychainSecretStore secrets_;
    MainBundleTexts bundle_;
    // Made before the window it shows over, and dropped after it.
    Toast toast_;
    HotKeyWiring hotKeys_;
    CloudWiring cloud_;
    PendingSaves pendingSaves_;
    ImageCache imageCache_;
    OpenedDatabases databases_;
    ScreenshotCleanup screenshotCleanup_;
    std::shared_ptr<CurlURLSession> transport_;
    std::function<void()> tokenLoad_;
    std::thread tokenLoading_;
    std::unique_ptr<TokenCalculator> tokenCalculator_;
    std::unique_ptr<CalculatorTokenCounter> tokenCounter_;
    std::unique_ptr<AppDatabaseChatStore> chatStore_;
    std::unique_ptr<SessionClientFactory> clients_;
    // The hosted backend and the shared tab icons, made with the view model
    // (the session is a keychain item); icons are shown through the loader.
    std::shared_ptr<BackendService> backend_;
    std::unique_ptr<TabIconLoading> tabIcons_;
    std::unique_ptr<ImageLoader> imageLoader_;
    // The conversation pages' shared parts; outlives the engine and panel.
    std::unique_ptr<ConversationWiring> conversations_;
    std::unique_ptr<AppStore> appStore_;
    std::unique_ptr<AssistantEditorWiring> assistantEditor_;
    std::unique_ptr<HistoryWiring> history_;
    // Ends the engine in order when quitting; made with the view model.
    std::unique_ptr<ChatEngineLifetime> lifetime_;
    std::unique_ptr<LaunchAtLogin> launchAtLogin_;
    std::unique_ptr<SettingsWindowController> settingsWindowController_;
    Cancellable buildInServiceLinks_;
    std::unique_ptr<HotCornerMonitor> hotCorner_;
    std::unique_ptr<AppStatusBar> statusBar_;
    std::unique_ptr<HomeWindow> panel_;
    MainThreadRelay relay_;
    DialogAlertPresenter alerts_;
    Cancellable afterShowing_;
    // A keychain failure met before the window was up, shown once it is.
    std::optional<std::string> keychainFailure_;
    bool keychainFailureShown_ = false;
    std::vector<std::string> startupSteps_;
    bool panelShown_ = false;
};

}  // namespace morlane
