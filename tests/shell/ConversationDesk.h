#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSize>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "conversation/ChatListView.h"
#include "conversation/ThumbnailGenerator.h"
#include "conversation/markdown/WebViewPool.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatClientFactory.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatError.h"
#include "engine/ChatFileTransfers.h"
#include "engine/ChatReplies.h"
#include "engine/ChatStore.h"
#include "engine/ChatTabs.h"
#include "engine/ChatViewModel.h"
#include "engine/EventBus.h"
#include "engine/TokenCounter.h"
#include "platform/FileUrl.h"
#include "platform/InMemoryDefaults.h"
#include "platform/InMemorySecretStore.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/QtScheduler.h"
#include "shell/ChatPageViewController.h"
#include "shell/core/AppStore.h"
#include "shell/core/HotKeyBus.h"
#include "store/AppDatabase.h"
#include "store/ImageCache.h"
#include "store/ImageLoader.h"
#include "tests/engine/EngineHarness.h"
#include "tests/store/StoreDoubles.h"
#include "ui-kit/toast/Toast.h"

namespace morlane::test {

// The panel's content as the application builds it: the chat page
// controller with a conversation page per tab, over the real engine (the
// engine harness's, with a database file) and the pool of reply views; the
// event loop runs for real.
// The AI server (its host and the session that reaches it) and the token
// counter are the user's: the tests answer from a loopback server and count
// words, the benchmark paces its server and runs the real tokenizer.
// What the desk's engine stands on: the application's event loop, the
// user's folder (the database, the icon and the image cache) and the way to
// the user's AI server.
struct DeskGround {
    DeskGround(std::filesystem::path folder, std::shared_ptr<URLSessionProtocol> session)
        : folder_(std::move(folder)), session_(std::move(session)) {
        std::filesystem::create_directories(folder_ / "cache");
    }
    const std::filesystem::path& databaseFolder() const { return folder_; }
    std::shared_ptr<URLSessionProtocol> aiSession() const { return session_; }

    QtScheduler scheduler;

private:
    std::filesystem::path folder_;
    std::shared_ptr<URLSessionProtocol> session_;
};

class ConversationDesk : public EngineHarness<DeskGround> {
public:
    struct Setup {
        std::filesystem::path folder;  // the database, the icon and the image cache
        std::string host;
        std::shared_ptr<URLSessionProtocol> session;
        TokenCounter& tokens;
    };

    explicit ConversationDesk(const Setup& setup)
        : EngineHarness(setup.folder, setup.session), tokens_(setup.tokens) {
        // The assistant's icon, as the program's bundle has it.
        QImage icon(64, 64, QImage::Format_ARGB32);
        icon.fill(QColor(16, 163, 127));
        icon.save(QString::fromStdString((databaseFolder() / "icon.png").string()));
        bundle.resources["icon-chatgpt.png"] = fileUrlFromPath(databaseFolder() / "icon.png");
        secrets.setText("AiSource_v2", "openai");
        secrets.setText("OpenAIKey", "sk-test");
        secrets.setText("OpenAIHost", setup.host);
        defaults.set(ChatDefaultsKeys::selectedModel(), std::string("gpt-4"));
        defaultAssistantSaved = store.saveDefaultAssistant();
    }
    virtual ~ConversationDesk() {
        close();
        appStore.reset();
        model.reset();
    }
    ConversationDesk(const ConversationDesk&) = delete;
    ConversationDesk& operator=(const ConversationDesk&) = delete;

    // Builds the engine and the controller and shows it; true once the first
    // tab's page shows.
    [[nodiscard]] bool open(QSize size) {
        build();
        window->resize(size);
        window->show();
        return waitForPage();
    }

    // Builds the engine and the controller, not yet shown: a test may put
    // it into a window of its own first, as the program puts it into the
    // panel.
    void build() {
        appStore = std::make_unique<AppStore>([this] {
            makeModel({.toaster = &toast, .tokens = &tokens_, .webViews = &pool});
            return model;
        });
        window = new ChatPageViewController(
            {.store = *appStore,
             .hotKeys = hotKeys,
             .bundle = bundle,
             .makePage = [this](const PageBarItem& item) { return makePage(item); }});
    }

    // True once the first tab's page shows (within 20 s).
    [[nodiscard]] bool waitForPage() {
        QElapsedTimer timer;
        timer.start();
        while (!(page() && page()->isVisible())) {
            if (timer.elapsed() > 20000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    // Closes the controller and lets what it deleted go.
    void close() {
        delete window;
        window = nullptr;
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QWidget* makePage(const PageBarItem& item) {
        ChatListView::Services services{
            .cells = {.scheduler = scheduler,
                      .files = {&thumbnails, &notifications},
                      .images = &images,
                      .engine = model->replies().get(),
                      .webViews = &pool,
                      .bundle = &bundle},
            .defaults = defaults,
            .notifications = notifications,
            .toast = toast,
            .tokens = tokens_,
            .openAccountSettings = openAccountSettings,
            .showDownloadedFile = {},
            .registerPendingSave = {},
            .showHistory = historyHook,
        };
        return new ChatListView(std::move(services),
                                {.replies = model->replies(),
                                 .files = model->files(),
                                 .tabs = model->tabs(),
                                 .backEnd = model->backEnd()},
                                item);
    }

    // The page of the selected tab.
    ChatListView* page() {
        if (!window || !model || !model->tabs()->selectTabItem().value()) return nullptr;
        return static_cast<ChatListView*>(
            window->tabViewController()->page(model->tabs()->selectTabItem().value()->id));
    }

public:
    SaveResult defaultAssistantSaved;
    Toast toast{scheduler, toastWording};
    HotKeyBus hotKeys{scheduler};
    WebViewPool pool{scheduler};
    ThumbnailGenerator thumbnails{scheduler};
    ImageCache cache{databaseFolder() / "cache"};
    ImageLoader images{cache, [](const std::string&, auto done) { done(std::nullopt); }, scheduler};
    std::unique_ptr<AppStore> appStore;
    ChatPageViewController* window = nullptr;
    // Given to pages made from now on.
    std::function<void(const std::string& backEnd)> openAccountSettings;
    std::function<void(QWidget&)> historyHook;

private:
    TokenCounter& tokens_;
};

}  // namespace morlane::test
