#pragma once

#include <memory>

#include "engine/EventBus.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadRelay.h"

namespace morlane {

class ChatAssistantLibrary;
class ChatBackEnd;
class ChatClientFactory;
class ChatFileTransfers;
class ChatIconLoading;
class ChatReplies;
class ChatStore;
class ChatTabs;
class Defaults;
class DetachedViewCollector;
class NotificationCenter;
class Scheduler;
class SecretStore;
class Toaster;
class TokenCounter;

// The one state object of the chat engine. It owns the engine's five
// services and hands each view the one it uses: the tabs and their
// selection, the back end and its client, the replies in the open
// conversations, file transfers, and the assistant library. It ties them to
// the settings notifications and the cloud bus. All state is read and
// changed on the main thread (asserted), and the view model is let go of
// there.
class ChatViewModel : public CloudSubscriber,
                      public EventBusIdentifiable<CloudEventBus>,
                      public std::enable_shared_from_this<ChatViewModel> {
public:
    // The collaborators; every one must outlive the view model.
    struct Services {
        Scheduler& scheduler;
        Defaults& defaults;
        SecretStore& secrets;
        NotificationCenter& notifications;
        Toaster& toaster;
        ChatStore& store;
        ChatClientFactory& clients;
        const TokenCounter& tokens;
        CloudEventBus& cloud;
        // The assistant library's icon loading; none: icons are not loaded.
        ChatIconLoading* icons = nullptr;
        // The conversation view's pool of Markdown views; none: nothing to reclaim.
        DetachedViewCollector* webViews = nullptr;
    };

    // Builds the services, subscribes to the cloud bus and the settings
    // notifications, reads the stored model, route and pin state, builds the
    // client of the chosen back end and reads the assistants.
    static std::shared_ptr<ChatViewModel> make(Services services);
    ~ChatViewModel() override;
    ChatViewModel(const ChatViewModel&) = delete;
    ChatViewModel& operator=(const ChatViewModel&) = delete;

    const std::shared_ptr<ChatTabs>& tabs() const { return tabs_; }
    const std::shared_ptr<ChatBackEnd>& backEnd() const { return backEnd_; }
    const std::shared_ptr<ChatReplies>& replies() const { return replies_; }
    const std::shared_ptr<ChatFileTransfers>& files() const { return files_; }
    const std::shared_ptr<ChatAssistantLibrary>& library() const { return library_; }

    // Reloads the icons and the assistants; tabs of an assistant no longer
    // stored go on with the default one.
    void onDatabasesChanges();
    void onAccountSettingChanges();
    void onServerSettingChanges();
    // The cloud bus's handler; runs on the sync engine's thread and hands
    // the event to the main thread.
    void handleCloudAction(const CloudAction& action) override;
    // The handling of a cloud event, on the main thread.
    void cloudActionReceived(const CloudAction& action);
    CloudEventBus& eventBus() const override { return services_.cloud; }

    // The first step of quitting (see ChatEngineLifetime): stops every reply,
    // assistant run, upload and download, so their transfers are cancelled,
    // and closes the ways back to the main thread, so nothing the transport
    // still reports is posted. Saves once more what could not be saved so
    // far. For quitting only: a reply started afterwards never arrives.
    void shutDown();

private:
    explicit ChatViewModel(Services services);
    void start();
    void assertMainThread() const;

    Services services_;
    // Cloud events come back to the main thread through this, so none is
    // posted once the view model has shut down or gone.
    MainThreadRelay relay_;
    std::shared_ptr<ChatBackEnd> backEnd_;
    std::shared_ptr<ChatReplies> replies_;
    std::shared_ptr<ChatTabs> tabs_;
    std::shared_ptr<ChatFileTransfers> files_;
    std::shared_ptr<ChatAssistantLibrary> library_;
    Cancellable serverObserver_;
    Cancellable databaseObserver_;
    Cancellable accountObserver_;
};

}  // namespace morlane
