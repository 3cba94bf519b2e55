#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/MainBundleTexts.h"
#include "app/OfflineCloudService.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/IniDefaults.h"
#include "platform/qt/KeychainSecretStore.h"
#include "platform/qt/QtScheduler.h"
#include "store/OldDatabaseCopy.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {

class AppDatabaseChatStore;
class AppStore;
class BackendService;
class CalculatorTokenCounter;
class ChatEngineLifetime;
class CurlURLSession;
class EngineStatusView;
class ImageCache;
class ImageLoader;
class LaunchAtLogin;
class SettingsWindowController;
class SessionClientFactory;
class TabIconLoading;
class TokenCalculator;

// The composition root: the one place that makes the concrete services and
// hands them to the engine and the windows. Made after the application
// object and dropped before it.
//
// Start-up asks the keychain for its items (it answers on the event loop)
// and meanwhile opens the database files and builds the window; once the
// items are in, the window subscribes to the store, which makes the chat
// view model, and shows. Quitting goes the other way: the window, then queued
// keychain writes (bounded wait), then the view model (its replies stop and
// their transfers are cancelled), then the transport (its thread is
// joined), and the scheduler last.
class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    void start();

    // The window, once shown (for tests).
    EngineStatusView* window() const { return window_.get(); }
    // The application's one toast.
    Toast& toast() { return toast_; }
    // The settings window, made the first time it is shown: `show()` for
    // the status menu, `show("account")` when a reply needs a sign-in or a
    // key; a back end of its own adds its tab through `addAccountTab`.
    SettingsWindowController& settingsWindowController() { return *settingsWindowController_; }

private:
    void reportKeychainFailure(const KeychainSecretStore::Failure& failure);
    void openStores();
    void showWindow();
    std::shared_ptr<class ChatViewModel> makeChatViewModel();
    void shutDown();

    QtScheduler scheduler_;
    IniDefaults defaults_;
    NotificationCenter notifications_;
    KeychainSecretStore secrets_;
    MainBundleTexts bundle_;
    // Made before the window it shows over, and dropped after it.
    Toast toast_;
    OfflineCloudService cloud_;
    OpenedDatabases databases_;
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
    std::unique_ptr<ImageCache> imageCache_;
    std::unique_ptr<ImageLoader> imageLoader_;
    std::unique_ptr<AppStore> appStore_;
    // Ends the engine in order when quitting; made with the view model.
    std::unique_ptr<ChatEngineLifetime> lifetime_;
    std::unique_ptr<EngineStatusView> window_;
    std::unique_ptr<LaunchAtLogin> launchAtLogin_;
    std::unique_ptr<SettingsWindowController> settingsWindowController_;
    Cancellable afterShowing_;
    // A keychain failure met before the window was up, shown once it is.
    std::optional<std::string> keychainFailure_;
    bool windowShown_ = false;
};

}  // namespace morlane
