/*
 * Builds the chat engine's services, wires them to one another and passes outside events on to
 * them. Construction has two steps: the constructor only stores the collaborators, then start()
 * subscribes and builds, so make() is the way to a usable object. Settings and database
 * notifications go straight to a handler, while cloud events first cross to the main thread
 * through the relay. Shutting down closes that relay before the services stop, and the destructor
 * ends the subscriptions.
 */
#include "engine/ChatViewModel.h"

#include <cassert>

#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatFileTransfers.h"
#include "engine/ChatReplies.h"
#include "engine/ChatStore.h"
#include "engine/ChatTabs.h"
#include "engine/Notifications.h"
#include "platform/Console.h"
#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "store/AppDatabase.h"

namespace morlane {

std::shared_ptr<ChatViewModel> ChatViewModel::make(Services services) {
    // The constructor is private, which std::make_shared could not reach, hence the plain new.
    std::shared_ptr<ChatViewModel> model(new ChatViewModel(services));
    // start() calls shared_from_this(), which throws until a shared_ptr owns the object, so this
    // cannot move into the constructor.
    model->start();
    return model;
}

ChatViewModel::ChatViewModel(Services services) : services_(services), relay_(services.scheduler) {}

void ChatViewModel::start() {
    assertMainThread();
    services_.cloud.subscribe(shared_from_this());

    // The observers capture a weak pointer: a strong one would keep the model alive for as long as
    // it is registered. The lock in the lambda holds the model until the handler returns.
    std::weak_ptr<ChatViewModel> weak = weak_from_this();
    auto observe = [&](const Notification<>& key, void (ChatViewModel::*handler)()) {
        return services_.notifications.observe(key, [weak, handler] {
            if (auto self = weak.lock()) (self.get()->*handler)();
        });
    };
    databaseObserver_ = observe(AppDatabase::databaseChanges, &ChatViewModel::onDatabasesChanges);
    accountObserver_ =
        observe(Notifications::accountSettingChanges, &ChatViewModel::onAccountSettingChanges);
    serverObserver_ =
        observe(Notifications::serverSettingChanges, &ChatViewModel::onServerSettingChanges);

    // The back end comes first because the replies, the file transfers and the library are each
    // handed this pointer. Built later, they would receive a null one.
    backEnd_ = ChatBackEnd::make({.scheduler = services_.scheduler,
                                  .defaults = services_.defaults,
                                  .secrets = services_.secrets,
                                  .toaster = services_.toaster,
                                  .clients = services_.clients});
    replies_ = std::make_shared<ChatReplies>(ChatReplies::Services{.scheduler = services_.scheduler,
                                                                   .defaults = services_.defaults,
                                                                   .toaster = services_.toaster,
                                                                   .store = services_.store,
                                                                   .tokens = services_.tokens,
                                                                   .backEnd = backEnd_});
    // The tabs need the replies already built: closing a tab calls closeConversation on this same
    // object.
    tabs_ = std::make_shared<ChatTabs>(ChatTabs::Services{
        .scheduler = services_.scheduler, .replies = replies_, .webViews = services_.webViews});
    files_ = std::make_shared<ChatFileTransfers>(
        ChatFileTransfers::Services{.scheduler = services_.scheduler, .backEnd = backEnd_});
    library_ = std::make_shared<ChatAssistantLibrary>(
        ChatAssistantLibrary::Services{.scheduler = services_.scheduler,
                                       .store = services_.store,
                                       .backEnd = backEnd_,
                                       .icons = services_.icons});
}

ChatViewModel::~ChatViewModel() {
    // The event bus holds it only weakly; the services go with it unless a
    // view still holds one.
    assertMainThread();
    // Unsubscribes by raw pointer, since shared_from_this() no longer works once the destructor
    // runs.
    services_.cloud.unsubscribe(this);
    serverObserver_.cancel();
    databaseObserver_.cancel();
    accountObserver_.cancel();
    relay_.close();
}

void ChatViewModel::shutDown() {
    assertMainThread();
    // Closed first, so no cloud event is relayed to services that are already stopping. The
    // destructor closes it again, so close() has to bear a second call.
    relay_.close();
    library_->shutDown();
    files_->shutDown();
    replies_->shutDown();
}

void ChatViewModel::assertMainThread() const {
    assert(services_.scheduler.isMainThread());
}

// The new list must be set before the rebinding, which reads it back from the library. With
// assistants "1" and "2" stored, a tab on "7" moves to "1"; if "1" is missing too, no tab changes.
void ChatViewModel::onDatabasesChanges() {
    assertMainThread();
    library_->loadChatIcons();
    library_->setAssistants(services_.store.fetchAllAssistants());
    tabs_->rebindDeletedAssistants(library_->assistants().value());
}

void ChatViewModel::onAccountSettingChanges() {
    backEnd_->reloadClients();
}

void ChatViewModel::onServerSettingChanges() {
    backEnd_->reloadClients();
}

void ChatViewModel::handleCloudAction(const CloudAction& action) {
    // Sync delivers on its own thread; state changes only on the main one.
    relay_.relay([weak = weak_from_this()](const CloudAction& received) {
        // An event that arrives after the model is gone finds nothing to lock and is dropped.
        if (auto self = weak.lock()) self->cloudActionReceived(received);
    })(action);
}

void ChatViewModel::cloudActionReceived(const CloudAction& action) {
    assertMainThread();
    const auto* account = std::get_if<CloudAction::AccountAvailable>(&action.event);
    if (!account) return;  // changes and deletions are the store's business
    if (account->available) library_->loadChatIcons();
    // Availability decides only about the icons; the default assistant is saved either way. If the
    // first event says unavailable, the save runs and sets the flag; a later available one loads
    // the icons and stops here.
    if (services_.defaults.get(ChatDefaultsKeys::insertAssistant())) return;
    const SaveResult saved = services_.store.saveDefaultAssistant();
    if (const auto* error = std::get_if<DatabaseError>(&saved)) {
        // The flag stays unset, so the next account event tries again.
        consoleLine(std::string("保存失败:") + error->what());
        return;
    }
    services_.defaults.set(ChatDefaultsKeys::insertAssistant(), true);
}

}  // namespace morlane
