/*
 * Builds the panel's conversation area and hands each page the helpers it shares with the others.
 * `content` gives an empty widget that can be placed early; `start` later puts the chat page
 * controller in it, and that controller calls back into `makePage` for its pages. Pages borrow the
 * reply view pool, thumbnails, open panel and screenshot taker from here by plain pointer, so they
 * must not be used after this object is gone. Links to the back end are weak, and files are shown
 * through the desktop's D-Bus file manager interface.
 */
#include "app/ConversationWiring.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

#include "conversation/ChatListView.h"
#include "conversation/ChatToolBar.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatViewModel.h"
#include "foundation/LocalizedText.h"
#include "platform/FileUrl.h"
#include "shell/AssistantIcons.h"
#include "shell/ChatPageViewController.h"
#include "shell/OpenPanel.h"
#include "shell/SessionScreenshot.h"
#include "shell/core/AppStore.h"
#include "shell/core/PendingSaves.h"
#include "shell/core/ScreenshotFiles.h"
#include "shell/settings/SettingsWindowController.h"
#include "store/ChatAssistant.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {

namespace {

// Long enough to be read: replies will look different from now on.
constexpr double engineFailureToastSeconds = 6;

}  // namespace

// Members are initialised in the order the header declares them, whatever the order here.
// `services_` and `hotKeys_` must stay ahead of `screenshot_`, whose making reads both.
ConversationWiring::ConversationWiring(Services services)
    : services_(std::move(services)),
      hotKeys_(services_.hotKeys),
      thumbnails_(services_.scheduler),
      webViews_(std::make_unique<WebViewPool>(services_.scheduler)),
      openPanel_(std::make_unique<OpenPanel>()),
      screenshot_(makeSessionScreenshot(hotKeys_, services_.toast,
                                        QString::fromStdString(ScreenshotFiles::folder().string()),
                                        services_.waylandSession)) {
    // The failure may be reported before `content` has been called or after the widget was
    // deleted, so the toast then gets a null window. The technical detail goes to stderr and the
    // readable message to the toast.
    webViews_->setOnEngineFailure([this](const std::string& message, const std::string& detail) {
        std::fprintf(stderr, "The web engine was not started (%s): replies show as plain text.\n",
                     detail.c_str());
        services_.toast.show(ToastKind::error, content_ ? content_->window() : nullptr, message,
                             std::nullopt, engineFailureToastSeconds);
    });
    // Without an image loader `icons_` stays empty, and `start` passes the chat page a null
    // pointer for its icons.
    if (services_.images)
        icons_ = std::make_unique<AssistantIcons>(
            AssistantIcons::Services{.images = *services_.images, .bundle = services_.bundle});
}

// Defined here because the header only forward-declares types held by unique_ptr, such as
// OpenPanel, and deleting them needs their full definitions.
ConversationWiring::~ConversationWiring() = default;

ChatPageViewController* ConversationWiring::chatPage() const {
    return chatPage_;
}

// Repeated calls give the same widget while it lives. The QPointer clears itself if the widget's
// parent deletes it, and the next call then makes a fresh, empty one.
QWidget* ConversationWiring::content() {
    if (!content_) {
        content_ = new QWidget;
        content_->setObjectName(QStringLiteral("panelContent"));
        auto* layout = new QVBoxLayout(content_);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    return content_;
}

void ConversationWiring::start(AppStore& store, QWidget* window) {
    // A second call does nothing while the controller lives, so the layout never gets two of them.
    if (chatPage_) return;
    openPanel_->setWindow(window);
    chatPage_ = new ChatPageViewController({
        .store = store,
        .hotKeys = hotKeys_,
        .bundle = services_.bundle,
        .makePage = [this, &store](const PageBarItem& item) { return makePage(store, item); },
        .icons = icons_.get(),
        .createAssistant = services_.createAssistant,
    });
    // Adding it to the layout makes the content widget its parent, so Qt deletes the controller
    // with the content; `chatPage_` only watches it.
    content()->layout()->addWidget(chatPage_);
}

// Runs for the chat page controller each time it asks for a tab's widget. The model is read from
// the store at that moment, so the chat state must exist by then.
QWidget* ConversationWiring::makePage(AppStore& store, const PageBarItem& item) {
    auto model = store.state().moduleChatState->publisher;
    MessageCellServices cells{.scheduler = services_.scheduler,
                              .files = {&thumbnails_, &services_.notifications},
                              .images = services_.images,
                              .engine = model->replies().get(),
                              .webViews = webViews_.get(),
                              .bundle = &services_.bundle};
    // The tool bar factory is stored in the page and may run later; a strong pointer captured
    // there would keep the back end alive as long as the page.
    std::weak_ptr<ChatBackEnd> weakBackEnd = model->backEnd();
    // `tokens` is dereferenced here, so although Services defaults it to null it must be set
    // before the first page is made. `cells` is copied in, with its borrowed pointers.
    ChatListView::Services page{
        .cells = cells,
        .defaults = services_.defaults,
        .notifications = services_.notifications,
        .toast = services_.toast,
        .tokens = *services_.tokens,
        .openPanel = openPanel_.get(),
        .screenshot = screenshot_.get(),
        .makeToolBar =
            [this, weakBackEnd] {
                // `lock` gives an empty pointer if the back end has gone by the time the tool bar
                // is made.
                return new ChatToolBar(weakBackEnd.lock(),
                                       {.backEnd = weakBackEnd,
                                        .secrets = services_.secrets,
                                        .defaults = services_.defaults,
                                        .notifications = services_.notifications,
                                        .toaster = services_.toast,
                                        .scheduler = services_.scheduler},
                                       services_.sendFeedbackMail);
            },
        .openAccountSettings =
            [this](const std::string& backEnd) {
                // The settings hook is optional; without it the request is ignored. The back end's
                // own string serves as the tab's identifier, so it has to match the one the tab
                // was added under.
                if (services_.settings)
                    services_.settings().showAccountTab(QString::fromStdString(backEnd));
            },
        .showDownloadedFile = &ConversationWiring::showInFileManager,
        .registerPendingSave =
            [this](std::function<void()> save) {
                return services_.pendingSaves.add(std::move(save));
            },
        .showHistory = services_.showHistory,
    };
    return new ChatListView(std::move(page),
                            {.replies = model->replies(),
                             .files = model->files(),
                             .tabs = model->tabs(),
                             .backEnd = model->backEnd()},
                            item);
}

// Static and free of members, so it can be handed to pages as a plain function and its reply may
// arrive after this object is gone.
void ConversationWiring::showInFileManager(const std::filesystem::path& file) {
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                               QStringLiteral("/org/freedesktop/FileManager1"),
                                               QStringLiteral("org.freedesktop.FileManager1"),
                                               QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs, not paths, hence the conversion.
    call << QStringList{QString::fromStdString(fileUrlFromPath(file))} << QString();
    // Asked without waiting: a file manager that is slow to start must not
    // hold the panel up.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    // Worked out now and captured by value, since `file` is a reference that may be dead when the
    // reply arrives. For /tmp/a.png the fallback opens /tmp.
    const QString folder = QString::fromStdString(file.parent_path().string());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder](QDBusPendingCallWatcher* done) {
                         // The watcher has no parent, so it must free itself; `deleteLater`
                         // because it is still emitting the signal being handled.
                         done->deleteLater();
                         // No file manager on the bus: the folder in
                         // whatever opens folders.
                         if (done->isError())
                             QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
                     });
}

}  // namespace morlane
