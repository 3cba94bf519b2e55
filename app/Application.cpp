#include "app/Application.h"

#include <QCoreApplication>
#include <chrono>

#include "ai-client/CurlURLSession.h"
#include "app/EngineStatusView.h"
#include "engine/ChatClientFactory.h"
#include "engine/ChatEngineLifetime.h"
#include "engine/ChatStore.h"
#include "engine/ChatViewModel.h"
#include "engine/Keys.h"
#include "engine/Notifications.h"
#include "engine/TokenCounter.h"
#include "platform/Console.h"
#include "platform/UserFolders.h"
#include "shell/core/AppStore.h"
#include "shell/core/LaunchAtLogin.h"
#include "shell/settings/SettingsWindowController.h"
#include "store/ImageCache.h"
#include "store/ImageLoader.h"
#include "sync/BackendService.h"
#include "sync/ImageDownload.h"
#include "sync/TabIconLoading.h"
#include "tokenizer/TokenCalculator.h"
#include "ui-kit/core/LocalizedText.h"

namespace morlane {

namespace {

// How long quitting waits for keychain writes still queued.
constexpr std::chrono::seconds keychainWriteLimit{5};
// How long a toast about a failure stays.
constexpr double errorToastSeconds = 3;

std::string joined(const std::string& prefix, const std::string& rest) {
    return prefix + " " + rest;
}

}  // namespace

Application::Application()
    : defaults_(IniDefaults::standardFilePath()),
      notifications_(scheduler_),
      secrets_([this](const auto& failure) { reportKeychainFailure(failure); }),
      bundle_(MainBundleTexts::executableResourceFolder()),
      toast_(scheduler_),
      cloud_(scheduler_),
      launchAtLogin_(std::make_unique<LaunchAtLogin>(
          LaunchAtLogin::defaultFolder(), QCoreApplication::applicationFilePath().toStdString())),
      settingsWindowController_(std::make_unique<SettingsWindowController>(
          SettingsWindowController::Services{.defaults = defaults_,
                                             .notifications = notifications_,
                                             .scheduler = scheduler_,
                                             .secrets = secrets_,
                                             .toast = toast_,
                                             .launchAtLogin = *launchAtLogin_})) {}

Application::~Application() {
    shutDown();
}

void Application::start() {
    // The engine reads keychain items synchronously and the keychain answers
    // on the event loop, so the items are in memory before the engine is.
    const std::vector<std::string> items{
        std::string(Keys::openAIHost), std::string(Keys::openAIKey),
        std::string(Keys::azureSetting), std::string(Keys::aiSource),
        std::string(BackendService::sessionItem)};
    secrets_.load(items, [this] { showWindow(); });
    // The keychain answers over D-Bus; meanwhile the files open and the
    // window is built (fonts and pictures load on the way).
    openStores();
    window_ = std::make_unique<EngineStatusView>(*appStore_);
}

void Application::reportKeychainFailure(const KeychainSecretStore::Failure& failure) {
    const bool reading = failure.operation == KeychainSecretStore::Failure::Operation::read;
    const std::string& prefix = reading ? LocalizedText::keychainReadFailed.value()
                                        : LocalizedText::keychainWriteFailed.value();
    const std::string text = joined(prefix, failure.description);
    consoleLine(text + " (" + failure.item + ")");
    // The user hears of it in a toast over the window; failures met before
    // the window is up wait for it, and the first one speaks for the rest
    // (one missing secret service fails every item alike).
    if (windowShown_) {
        toast_.show(ToastKind::error, window_.get(), text, std::nullopt, errorToastSeconds);
    } else if (!keychainFailure_) {
        keychainFailure_ = text;
    }
}

void Application::openStores() {
    databases_ = openDatabases(
        {.cloud = cloud_, .defaults = defaults_, .bundle = bundle_, .scheduler = scheduler_});
    databases_.v3->setDatabaseChangesObserver(
        [this] { notifications_.post(std::string(Notifications::databaseChanges)); });

    transport_ = std::make_shared<CurlURLSession>();
    // The encoding loads once the window is up, so its thread does not
    // compete with the start for the processor; counts are 0 until then.
    tokenCalculator_ = std::make_unique<TokenCalculator>(
        TokenCalculator::installedChatEncoding(),
        [this](std::function<void()> job) { tokenLoad_ = std::move(job); });
    tokenCounter_ = std::make_unique<CalculatorTokenCounter>(*tokenCalculator_);
    chatStore_ = std::make_unique<AppDatabaseChatStore>(databases_.v3, bundle_, cloud_);
    clients_ = std::make_unique<SessionClientFactory>(transport_);
    imageCache_ = std::make_unique<ImageCache>(cachesFolder() / "com.veldarine.gpt" / "images");
    imageLoader_ =
        std::make_unique<ImageLoader>(*imageCache_, makeImageDownload(transport_), scheduler_);
    appStore_ = std::make_unique<AppStore>([this] { return makeChatViewModel(); });
}

void Application::showWindow() {
    // The first view to subscribe makes the chat view model, which reads
    // the keychain items: they are in memory by now.
    window_->subscribe();
    window_->show();
    windowShown_ = true;
    if (keychainFailure_)
        toast_.show(ToastKind::error, window_.get(), *std::exchange(keychainFailure_, {}),
                    std::nullopt, errorToastSeconds);
    // What can wait until the window is up: the encoding's load, and the
    // account status cloud sync reports when it starts.
    afterShowing_ = scheduler_.after(0.0, [this] {
        if (tokenLoad_) tokenLoading_ = std::thread(std::exchange(tokenLoad_, {}));
        cloud_.announceAccountStatus();
    });
}

std::shared_ptr<ChatViewModel> Application::makeChatViewModel() {
    backend_ = BackendService::make({.scheduler = scheduler_,
                                     .defaults = defaults_,
                                     .secrets = secrets_,
                                     .transport = transport_});
    tabIcons_ = std::make_unique<TabIconLoading>(
        TabIconLoading::Dependencies{scheduler_, backend_, databases_.v3, *chatStore_, toast_});
    auto model = ChatViewModel::make({.scheduler = scheduler_,
                                      .defaults = defaults_,
                                      .secrets = secrets_,
                                      .notifications = notifications_,
                                      .toaster = toast_,
                                      .store = *chatStore_,
                                      .clients = *clients_,
                                      .tokens = *tokenCounter_,
                                      .cloud = cloud_.bus(),
                                      .icons = tabIcons_.get()});
    lifetime_ = std::make_unique<ChatEngineLifetime>(transport_, model);
    return model;
}

void Application::shutDown() {
    afterShowing_.cancel();
    windowShown_ = false;
    toast_.dismiss();
    settingsWindowController_.reset();
    window_.reset();
    if (!secrets_.waitForWrites(keychainWriteLimit))
        consoleLine(
            joined(LocalizedText::keychainWriteFailed.value(), "no answer before quitting"));
    // The view model stops its replies, which cancels their transfers; the
    // transport ends the rest and its thread is joined; then the view model
    // goes, on this thread. The scheduler goes last, with the members.
    if (lifetime_) lifetime_->shutDown();
    appStore_.reset();
    imageLoader_.reset();
    tabIcons_.reset();
    backend_.reset();
    clients_.reset();
    chatStore_.reset();
    transport_.reset();
    if (tokenLoading_.joinable()) tokenLoading_.join();
}

}  // namespace morlane
