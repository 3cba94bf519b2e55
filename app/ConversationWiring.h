#pragma once

#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>

#include "conversation/ThumbnailGenerator.h"
#include "conversation/markdown/WebViewPool.h"
#include "engine/PageBarItem.h"
#include "shell/core/HotKeyBus.h"

class QWidget;

namespace morlane {

class AppStore;
class AssistantIcons;
class BundleTexts;
class ChatPageViewController;
class Defaults;
class ImageLoader;
class NotificationCenter;
class OpenPanel;
class ScreenshotTaking;
class PendingSaves;
class Scheduler;
class SecretStore;
class SettingsWindowController;
class Toast;
class TokenCounter;

// What the conversation pages share, made once for the panel: the pool of
// reply views, the thumbnail generator, the hot-key bus, the open panel and
// the screenshot taker; and the panel's content, the chat page controller
// with a conversation page per tab. Made before the engine (which hands
// reply views back to the pool) and let go of after the panel.
class ConversationWiring {
public:
    struct Services {
        Scheduler& scheduler;
        Defaults& defaults;
        NotificationCenter& notifications;
        SecretStore& secrets;
        Toast& toast;
        const BundleTexts& bundle;
        PendingSaves& pendingSaves;
        // The application's one hot-key bus: global keys, page keys and the
        // screenshot's hiding of the panel all travel on it.
        HotKeyBus& hotKeys;
        // Shown through once the engine is made.
        const TokenCounter* tokens = nullptr;
        // Loads the cells' images and the page bar's and assistant menu's
        // icons; without it they show placeholders.
        ImageLoader* images = nullptr;
        std::function<SettingsWindowController&()> settings;
        std::function<void()> sendFeedbackMail;
        std::function<void(QWidget& button)> showHistory;
        // Opens the assistant editor for a new assistant.
        std::function<void()> createAssistant;
        // Screenshots go through the desktop's portal on a Wayland session.
        bool waylandSession = false;
    };

    explicit ConversationWiring(Services services);
    ~ConversationWiring();
    ConversationWiring(const ConversationWiring&) = delete;
    ConversationWiring& operator=(const ConversationWiring&) = delete;

    WebViewPool& webViews() { return *webViews_; }
    HotKeyBus& hotKeys() { return hotKeys_; }
    ThumbnailGenerator& thumbnails() { return thumbnails_; }

    // The panel's content, empty until `start`; the panel takes it.
    QWidget* content();
    // Fills the content with the chat page controller, which subscribes to
    // the store (and so makes the engine): only once the keychain has been
    // read. `window` is the panel the open panel is transient for.
    void start(AppStore& store, QWidget* window);
    ChatPageViewController* chatPage() const;

    // Shows a file in the file manager, selected; its folder when no file
    // manager answers.
    static void showInFileManager(const std::filesystem::path& file);

private:
    QWidget* makePage(AppStore& store, const PageBarItem& item);

    Services services_;
    HotKeyBus& hotKeys_;
    ThumbnailGenerator thumbnails_;
    std::unique_ptr<WebViewPool> webViews_;
    std::unique_ptr<OpenPanel> openPanel_;
    std::unique_ptr<ScreenshotTaking> screenshot_;
    std::unique_ptr<AssistantIcons> icons_;
    QPointer<QWidget> content_;
    QPointer<ChatPageViewController> chatPage_;
};

}  // namespace morlane
