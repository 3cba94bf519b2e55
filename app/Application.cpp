#include "app/Application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <chrono>
#include <cstdlib>

#include "ai-client/CurlURLSession.h"
#include "app/AssistantEditorWiring.h"
#include "app/BuildInServiceWiring.h"
#include "app/ConversationWiring.h"
#include "app/HistoryWiring.h"
#include "engine/ChatClientFactory.h"
#include "engine/ChatEngineLifetime.h"
#include "engine/ChatError.h"
#include "engine/ChatReplies.h"
#include "engine/ChatStore.h"
#include "engine/ChatViewModel.h"
#include "engine/Keys.h"
#include "engine/Notifications.h"
#include "engine/TokenCounter.h"
#include "foundation/LocalizedText.h"
#include "hosted-backend/BackendService.h"
#include "hosted-backend/ImageDownload.h"
#include "hosted-backend/TabIconLoading.h"
#include "platform/Console.h"
#include "platform/DesktopSession.h"
#include "platform/UserFolders.h"
#include "shell/AppStatusBar.h"
#include "shell/HomeWindow.h"
#include "shell/HotCornerMonitor.h"
#include "shell/SingleInstance.h"
#include "shell/core/AppStore.h"
#include "shell/core/CrashReports.h"
#include "shell/core/HotKeyNames.h"
#include "shell/core/LaunchAtLogin.h"
#include "shell/core/LaunchRequest.h"
#include "shell/core/PanelCallUpHint.h"
#include "shell/core/ScreenshotFiles.h"
#include "shell/core/ShellDefaultsKeys.h"
#include "shell/core/ShellNotifications.h"
#include "shell/settings/SettingsWindowController.h"
#include "shell/settings/ShortcutRecorder.h"
#include "store/ImageLoader.h"
#include "tokenizer/TokenCalculator.h"
#include "ui-kit/FeedbackMail.h"

namespace morlane {

namespace {

// How long quitting waits for keychain writes still queued.
constexpr std::chrono::seconds keychainWriteLimit{5};
// How long a toast about a failure stays.
constexpr double errorToastSeconds = 3;
// How long the hint about the missing tray stays.
constexpr double noTrayHintSeconds = 8;

std::string joined(const std::string& prefix, const std::string& rest) {
    return prefix + " " + rest;
}

// A bundle of trusted certificates named the way OpenSSL programs take it,
// for a private certificate authority; empty for the system's.
std::string certificateFile() {
    const char* file = std::getenv("SSL_CERT_FILE");
    return file ? file : "";
}

}  // namespace

Application::Application(SingleInstance& instance, ApplicationHooks hooks)
    : instance_(instance),
      hooks_(std::move(hooks)),
      defaults_(IniDefaults::standardFilePath()),
      notifications_(scheduler_),
      secrets_([this](const auto& failure) { reportKeychainFailure(failure); }),
      bundle_(MainBundleTexts::executableResourceFolder()),
      toast_(scheduler_, toastWording),
      hotKeys_(
          scheduler_, defaults_, toast_, [this] { return static_cast<QWidget*>(panel_.get()); },
          [this](PanelRequest request) { postPanelRequest(request); }),
      cloud_({scheduler_, defaults_, secrets_, toast_}),
      imageCache_(cachesFolder() / "morlane" / "images"),
      launchAtLogin_(std::make_unique<LaunchAtLogin>(
          LaunchAtLogin::defaultFolder(), QCoreApplication::applicationFilePath().toStdString())),
      settingsWindowController_(
          std::make_unique<SettingsWindowController>(SettingsWindowController::Services{
              .defaults = defaults_,
              .notifications = notifications_,
              .scheduler = scheduler_,
              .secrets = secrets_,
              .toast = toast_,
              .launchAtLogin = *launchAtLogin_,
              .waylandSession = DesktopSession::current().wayland,
              .pendingSaves = &pendingSaves_,
              .panel = [this] { return static_cast<QWidget*>(panel_.get()); }})),
      relay_(scheduler_) {
    settingsWindowController_->setGlobalShortcuts(hotKeys_.shortcuts());
    buildInServiceLinks_ = addBuildInServiceTab(
        *settingsWindowController_,
        {notifications_, toast_, defaults_, [this] { return backendService(); }});
    cloud_.addTab(*settingsWindowController_);
}

Application::~Application() {
    shutDown();
}

void Application::start(std::vector<std::string> arguments) {
    ownArguments_ = std::move(arguments);
    setUpStatusItem();
    openStores();
    makePanel();
    listenForLaunches();
    // The engine reads keychain items synchronously and the keychain answers
    // on the event loop, so the items are in memory before the engine is.
    const std::vector<std::string> items{std::string(Keys::openAIHost),
                                         std::string(Keys::openAIKey),
                                         std::string(Keys::azureSetting),
                                         std::string(Keys::aiSource),
                                         std::string(BackendService::sessionItem),
                                         std::string(CloudWiring::passwordItem)};
    secrets_.load(items, [this] { showPanel(); });
}

void Application::setUpStatusItem() {
    hotCorner_ = std::make_unique<HotCornerMonitor>(defaults_, notifications_,
                                                    DesktopSession::current().wayland);
    AppStatusBar::Actions actions{.showPanel = [this] { postPanelRequest(PanelRequest::show); },
                                  .showSettings = [this] { settingsWindowController_->show(); },
                                  .checkForUpdates = [this] { checkForUpdates(); },
                                  .sendFeedback = [this] { sendFeedback(); },
                                  .quit = [] { QCoreApplication::quit(); }};
    statusBar_ = std::make_unique<AppStatusBar>(std::move(actions), hotCorner_.get());
    statusBar_->followPanelKeys(hotKeys_.shortcuts());
    startupSteps_.emplace_back("statusItem");
}

void Application::openStores() {
    databases_ = openDatabases({.cloud = cloud_.service(),
                                .defaults = defaults_,
                                .bundle = bundle_,
                                .scheduler = scheduler_});
    databases_.v3->setDatabaseChangesObserver(
        [this] { notifications_.post(AppDatabase::databaseChanges); });
    startupSteps_.emplace_back("databases");

    transport_ = std::make_shared<CurlURLSession>(CurlURLSession::Options{certificateFile()});
    // The encoding loads once the panel is up, so its thread does not
    // compete with the start for the processor; counts are 0 until then.
    tokenCalculator_ = std::make_unique<TokenCalculator>(
        TokenCalculator::installedChatEncoding(),
        [this](std::function<void()> job) { tokenLoad_ = std::move(job); });
    tokenCounter_ = std::make_unique<CalculatorTokenCounter>(*tokenCalculator_);
    chatStore_ = std::make_unique<AppDatabaseChatStore>(databases_.v3, bundle_, cloud_.service());
    clients_ = std::make_unique<SessionClientFactory>(transport_);
    imageLoader_ =
        std::make_unique<ImageLoader>(imageCache_, makeImageDownload(transport_), scheduler_);
    appStore_ = std::make_unique<AppStore>([this] { return makeChatViewModel(); });
    history_ = std::make_unique<HistoryWiring>(HistoryWiring::Services{
        *appStore_, databases_.v3, scheduler_, defaults_, imageLoader_.get(), bundle_});
}

void Application::makePanel() {
    panel_ = std::make_unique<HomeWindow>(
        defaults_, notifications_, [this](PanelRequest request) { postPanelRequest(request); });
    panel_->setWindowTitle(QStringLiteral("Morlane"));
    panel_->setPage(makeFirstPage());
    hotKeys_.addPageShortcuts(panel_.get());
    // Settings without a tray: Ctrl+, wherever the panel has the focus.
    auto* settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), panel_.get());
    settings->setObjectName(QStringLiteral("showSettingsShortcut"));
    QObject::connect(settings, &QShortcut::activated, panel_.get(),
                     [this] { settingsWindowController_->show(); });
    startupSteps_.emplace_back("panel");
}

// The panel's page: the page bar and the conversation pages, filled in once
// the keychain has been read.
QWidget* Application::makeFirstPage() {
    conversations_ = std::make_unique<ConversationWiring>(ConversationWiring::Services{
        .scheduler = scheduler_,
        .defaults = defaults_,
        .notifications = notifications_,
        .secrets = secrets_,
        .toast = toast_,
        .bundle = bundle_,
        .pendingSaves = pendingSaves_,
        .hotKeys = hotKeys_.bus(),
        .tokens = tokenCounter_.get(),
        .images = imageLoader_.get(),
        .settings = [this]() -> SettingsWindowController& { return *settingsWindowController_; },
        .sendFeedbackMail = [this] { sendFeedback(); },
        .showHistory = [this](QWidget& button) { history_->showHistory(button); },
        .createAssistant = [this] { openAssistantEditor(); },
        .waylandSession = DesktopSession::current().wayland});
    return conversations_->content();
}

void Application::openAssistantEditor() {
    if (!assistantEditor_)
        assistantEditor_ = std::make_unique<AssistantEditorWiring>(AssistantEditorWiring::Parts{
            *appStore_, scheduler_, toast_, bundle_, imageLoader_.get(), backend_});
    assistantEditor_->open(panel_.get());
}

void Application::listenForLaunches() {
    if (!instance_.listen([this](std::vector<std::string> arguments) { handleLaunch(arguments); }))
        consoleLine("Later starts cannot reach this one: " + instance_.error().toStdString());
    startupSteps_.emplace_back("launchHandler");
}

void Application::handleLaunch(const std::vector<std::string>& arguments) {
    // The link carries a one-time sign-in code: it is handed on, never
    // written anywhere.
    const auto request = LaunchRequest::from(arguments);
    switch (request.kind) {
        case LaunchRequest::Kind::showPanel:
            postPanelRequest(PanelRequest::show);
            break;
        case LaunchRequest::Kind::hidePanel:
            postPanelRequest(PanelRequest::hide);
            break;
        case LaunchRequest::Kind::togglePanel:
            postPanelRequest(PanelRequest::toggle);
            break;
        case LaunchRequest::Kind::showSettings:
            settingsWindowController_->show();
            break;
        case LaunchRequest::Kind::oauthCallback:
            notifications_.post(ShellNotifications::oauthCallBack, request.url);
            break;
        case LaunchRequest::Kind::ignore:
            break;
    }
}

// A start shows the panel; its own arguments then act on it as a later
// start's act on the running program's, without showing what they hide:
// "--hide-panel" leaves it hidden, "--toggle-panel" hides it unless it is
// pinned, and a sign-in link is handed to the built-in service tab, brought
// up on the account pane to take it and say how it went.
void Application::actOnOwnArguments() {
    const auto request = LaunchRequest::from(ownArguments_);
    const bool hidden =
        request.kind == LaunchRequest::Kind::hidePanel ||
        (request.kind == LaunchRequest::Kind::togglePanel && panel_->isFloatingPanel());
    if (!hidden) postPanelRequest(PanelRequest::show);
    if (request.kind == LaunchRequest::Kind::oauthCallback) {
        showBuildInServiceTab(*settingsWindowController_);
        // Taken once the start has told its own hints, so that the sign-in's
        // outcome is what stays in view.
        ownLaunchPending_ = true;
    }
    // The launcher's Settings action may be what started the program.
    if (request.kind == LaunchRequest::Kind::showSettings) settingsWindowController_->show();
}

void Application::sendFeedback() {
    if (!sendFeedbackMail(defaults_, hooks_.openUrl))
        consoleLine("No mail program could be opened for the feedback.");
}

void Application::postPanelRequest(PanelRequest request) {
    if (panel_) panel_->handlePanelRequest(request);
}

void Application::reportKeychainFailure(const KeychainSecretStore::Failure& failure) {
    const bool reading = failure.operation == KeychainSecretStore::Failure::Operation::read;
    const std::string& prefix = reading ? LocalizedText::keychainReadFailed.value()
                                        : LocalizedText::keychainWriteFailed.value();
    const std::string text = joined(prefix, failure.description);
    consoleLine(text + " (" + failure.item + ")");
    // The user hears of it in a toast over the panel; failures met before
    // the panel is up wait for it, and the first one speaks for the rest
    // (one missing secret service fails every item alike).
    if (panelShown_) {
        toast_.show(ToastKind::error, panel_.get(), text, std::nullopt, errorToastSeconds);
    } else if (!keychainFailure_) {
        keychainFailure_ = text;
    }
}

void Application::showPanel() {
    // The first view to subscribe makes the chat view model, which reads
    // the keychain items: they are in memory by now.
    if (conversations_) conversations_->start(*appStore_, panel_.get());
    actOnOwnArguments();
    panelShown_ = true;
    if (keychainFailure_) {
        toast_.show(ToastKind::error, panel_.get(), *std::exchange(keychainFailure_, {}),
                    std::nullopt, errorToastSeconds);
        keychainFailureShown_ = true;
    }
    showDatabaseNotices();
    afterShowing_ = scheduler_.after(0.0, [this] { launchFinished(); });
}

// Rows the copy of the earlier version's conversations had to leave out,
// in one alert over the panel. The notice is dropped once the user has
// answered; quitting before that tells it again at the next start. (The
// other notices of the files stay on the console, as before.)
void Application::showDatabaseNotices() {
    std::vector<StartupNotice> notices;
    std::string text;
    for (const auto& notice : databases_.notices) {
        if (notice.kind != StartupNotice::Kind::rowsLeftOut) continue;
        text += (text.empty() ? "" : "\n\n") + notice.text;
        notices.push_back(notice);
    }
    if (notices.empty()) return;
    AlertConfiguation alert{.message = LocalizedText::databaseNotices,
                            .informativeText = text,
                            .style = AlertStyle::warning,
                            .buttons = {AlertButton::ok}};
    runAlert(alerts_, panel_.get(), AlertField::custom(std::move(alert)),
             [this, notices = std::move(notices)](AlertButton, std::optional<bool>) {
                 for (const auto& notice : notices) startupNoticeShown(notice, defaults_);
             });
}

void Application::launchFinished() {
    // Reports of an earlier crash, to the collector set up for them, if any.
    CrashReports::sendPending(*transport_, CrashReports::defaultFolder(),
                              defaults_.get(CrashReports::urlKey()),
                              defaults_.get(CrashReports::secretKey()), [](std::size_t) {});
    startupSteps_.emplace_back("crashReports");
    // Sync reads its settings and asks the server on its own thread.
    cloud_.start(databases_.v3);
    startupSteps_.emplace_back("cloud");
    if (tokenLoad_) tokenLoading_ = std::thread(std::exchange(tokenLoad_, {}));
    startupSteps_.emplace_back("tokenCalculator");
    hotKeys_.registerHotKeys();
    startupSteps_.emplace_back("hotKeys");
    if (!statusBar_->hasTray()) showNoTrayHint();
    screenshotCleanup_.start(databases_.v3, ScreenshotFiles::folder());
    startupSteps_.emplace_back("screenshots");
    clearCacheOnce();
    if (std::exchange(ownLaunchPending_, false)) handleLaunch(ownArguments_);
}

// Told once the hot keys are grabbed, so that it names only keys that work;
// a keychain failure told at start is not covered up by it.
void Application::showNoTrayHint() {
    if (keychainFailureShown_) return;
    const auto hint = PanelCallUpHint::without({.wayland = DesktopSession::current().wayland,
                                                .toggleKeys = grabbedToggleKeys(),
                                                .hotCorner = hotCorner_->isMonitoring()});
    toast_.show(ToastKind::info, panel_.get(), hint.title, hint.detail, noTrayHintSeconds);
}

// The panel's toggle keys as grabbed on X11; empty when they are not (the
// portal's keys are the desktop's to tell).
std::string Application::grabbedToggleKeys() {
    const auto& shortcuts = hotKeys_.shortcuts();
    if (shortcuts.route() != GlobalShortcuts::Route::x11) return {};
    const auto toggle = hotKeyName(HotKeyAction::togglePanel);
    const auto name = QString::fromUtf8(toggle.data(), qsizetype(toggle.size()));
    if (!shortcuts.isActive(name)) return {};
    return ShortcutRecorder::keysText(shortcuts.shortcut(name)).toStdString();
}

void Application::clearCacheOnce() {
    if (defaults_.get(ShellDefaultsKeys::clearCache())) return;
    // The flag goes first, so a clear that is cut short is not repeated.
    defaults_.set(ShellDefaultsKeys::clearCache(), true);
    imageCache_.clear();
    startupSteps_.emplace_back("clearCache");
}

// Made with the view model once the keychain has answered, or earlier when
// the settings window comes first; it reads its session when made.
std::shared_ptr<BackendService> Application::backendService() {
    if (!backend_) {
        backend_ = BackendService::make({.scheduler = scheduler_,
                                         .defaults = defaults_,
                                         .secrets = secrets_,
                                         .transport = transport_});
    }
    return backend_;
}

std::shared_ptr<ChatViewModel> Application::makeChatViewModel() {
    tabIcons_ = std::make_unique<TabIconLoading>(TabIconLoading::Dependencies{
        scheduler_, backendService(), databases_.v3, *chatStore_, toast_});
    auto model =
        ChatViewModel::make({.scheduler = scheduler_,
                             .defaults = defaults_,
                             .secrets = secrets_,
                             .notifications = notifications_,
                             .toaster = toast_,
                             .store = *chatStore_,
                             .clients = *clients_,
                             .tokens = *tokenCounter_,
                             .cloud = cloud_.bus(),
                             .icons = tabIcons_.get(),
                             .webViews = conversations_ ? &conversations_->webViews() : nullptr});
    lifetime_ = std::make_unique<ChatEngineLifetime>(transport_, model);
    return model;
}

std::shared_ptr<ChatViewModel> Application::chatViewModel() const {
    return lifetime_ ? lifetime_->model() : nullptr;
}

void Application::checkForUpdates() {
    UpdateFeed::check(
        *transport_, defaults_.get(UpdateFeed::feedURLKey()), MORLANE_VERSION,
        relay_.relay([this](UpdateFeed::Result result) { showUpdateResult(result); }));
}

void Application::showUpdateResult(const UpdateFeed::Result& result) {
    auto* box = new QMessageBox(panel_.get());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("updateCheck"));
    box->setWindowTitle(QString::fromStdString(LocalizedText::checkForUpdate));
    QString text;
    if (const auto* newer = std::get_if<UpdateFeed::Newer>(&result)) {
        text =
            QString::fromStdString(LocalizedText::updateAvailable.value() + " " + newer->version);
        const QUrl link(QString::fromStdString(newer->url));
        auto* open = box->addButton(QString::fromStdString(newer->url), QMessageBox::AcceptRole);
        open->setObjectName(QStringLiteral("updateLink"));
        QObject::connect(open, &QAbstractButton::clicked, box,
                         [link] { QDesktopServices::openUrl(link); });
        box->addButton(QMessageBox::Close);
    } else if (std::holds_alternative<UpdateFeed::UpToDate>(result)) {
        text = QString::fromStdString(LocalizedText::upToDate);
    } else if (const auto* failed = std::get_if<UpdateFeed::Failed>(&result)) {
        box->setIcon(QMessageBox::Warning);
        text = QString::fromStdString(joined(LocalizedText::updateCheckFailed, failed->reason));
    } else {
        text = QString::fromStdString(LocalizedText::updatesComeWithPackage);
    }
    box->setText(text);
    box->open();
}

void Application::saveEverythingPending() {
    // What waits on a timer (a reply saved half a second after it ended, a
    // font size a second after the last change) is saved now.
    pendingSaves_.saveAll();
    // Replies still streaming are kept with what has arrived so far.
    if (lifetime_ && lifetime_->model()) {
        const auto& model = lifetime_->model();
        for (const auto& [conversation, message] : model->replies()->loadingMessages().value())
            model->replies()->saveMessage(message);
    }
}

void Application::shutDown() {
    afterShowing_.cancel();
    saveEverythingPending();
    panelShown_ = false;
    toast_.dismiss();
    buildInServiceLinks_.cancel();
    settingsWindowController_.reset();
    assistantEditor_.reset();
    panel_.reset();
    statusBar_.reset();
    hotCorner_.reset();
    if (!secrets_.waitForWrites(keychainWriteLimit))
        consoleLine(
            joined(LocalizedText::keychainWriteFailed.value(), "no answer before quitting"));
    // Sync stops first (a merge under way finishes; nothing waits on the
    // server), so nothing more comes from its thread; what it handed to the
    // main thread, its bus's holds on the view model among it, is let go
    // now, while everything it may touch is still there.
    cloud_.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // The view model stops its replies, which cancels their transfers; the
    // transport ends the rest and its thread is joined; then the view model
    // goes, on this thread. The databases close after it; the scheduler
    // goes last, with the members.
    if (lifetime_) lifetime_->shutDown();
    history_.reset();
    appStore_.reset();
    imageLoader_.reset();
    tabIcons_.reset();
    backend_.reset();
    clients_.reset();
    chatStore_.reset();
    transport_.reset();
    screenshotCleanup_.wait();
    databases_ = {};
    if (tokenLoading_.joinable()) tokenLoading_.join();
}

}  // namespace morlane
