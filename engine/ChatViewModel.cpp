#include "engine/ChatViewModel.h"

#include <cassert>

#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatIconLoading.h"
#include "engine/ChatStore.h"
#include "engine/ModelCatalogue.h"
#include "engine/Notifications.h"
#include "platform/Console.h"
#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"

namespace morlane {

std::shared_ptr<ChatViewModel> ChatViewModel::make(Services services) {
    std::shared_ptr<ChatViewModel> model(new ChatViewModel(services));
    model->start();
    return model;
}

ChatViewModel::ChatViewModel(Services services) : services_(services) {}

void ChatViewModel::start() {
    assertMainThread();
    services_.cloud.subscribe(shared_from_this());

    std::weak_ptr<ChatViewModel> weak = weak_from_this();
    auto observe = [&](std::string_view name, void (ChatViewModel::*handler)()) {
        return services_.notifications.addObserver(std::string(name), [weak, handler](auto&) {
            if (auto self = weak.lock()) (self.get()->*handler)();
        });
    };
    databaseObserver_ = observe(Notifications::databaseChanges, &ChatViewModel::onDatabasesChanges);
    accountObserver_ =
        observe(Notifications::accountSettingChanges, &ChatViewModel::onAccountSettingChanges);
    serverObserver_ =
        observe(Notifications::serverSettingChanges, &ChatViewModel::onServerSettingChanges);

    bindings_.push_back(selectTabItem.subscribe([this](const std::optional<PageBarItem>& tab) {
        if (tab && tab->conversation) selectedConversationID.set(tab->conversation->id);
    }));
    bindings_.push_back(selectModel.subscribe([weak](const std::optional<std::string>& model) {
        auto self = weak.lock();
        if (!self || !model) return;
        self->services_.defaults.set(ChatDefaultsKeys::selectedModel(), *model);
        self->applyAzureDeployName(*model);
    }));

    selectModel.set(services_.defaults.get(ChatDefaultsKeys::selectedModel()));
    setSelectServer(buildInServer(services_.defaults.get(ChatDefaultsKeys::server()))
                        .value_or(BuildInServer::default_));
    isPin.set(services_.defaults.get(ChatDefaultsKeys::pinWindow()));
    reloadClients();
    assistants.set(services_.store.fetchAllAssistants());
}

ChatViewModel::~ChatViewModel() {
    services_.cloud.unsubscribe(this);
    serverObserver_.cancel();
    databaseObserver_.cancel();
    accountObserver_.cancel();
    bindings_.clear();
    // Nothing could receive what these transfers still bring.
    for (auto& [id, task] : chatTasks) task->cancel();
}

void ChatViewModel::assertMainThread() const {
    assert(services_.scheduler.isMainThread());
}

void ChatViewModel::notifyMessages(const ChatConversation& conversation,
                                   const std::string& messageId) {
    messageChanges.set({conversation.id, messageId});
}

void ChatViewModel::setSelectServer(BuildInServer server) {
    assertMainThread();
    selectServer_.set(server);
    services_.defaults.set(ChatDefaultsKeys::server(),
                           std::string(rawValue(selectServer_.value())));
}

std::string ChatViewModel::modelDisplayName(std::string_view model) {
    return ModelCatalogue::modelDisplayName(model);
}

int ChatViewModel::contextTokenLimit(std::string_view model) {
    return ModelCatalogue::contextTokenLimit(model);
}

std::string ChatViewModel::systemPrompt(std::string_view model) {
    return ModelCatalogue::systemPrompt(model);
}

ChatViewModel::ConversationPtr ChatViewModel::conversation(
    const std::string& conversationId) const {
    for (const auto& listed : conversations.value())
        if (listed->id == conversationId) return listed;
    return nullptr;
}

void ChatViewModel::loadChatIcons() {
    if (services_.icons) services_.icons->loadChatIcons(*this);
}

void ChatViewModel::onDatabasesChanges() {
    assertMainThread();
    loadChatIcons();
    assistants.set(services_.store.fetchAllAssistants());
    rebindDeletedAssistants();
}

void ChatViewModel::onAccountSettingChanges() {
    reloadClients();
}

void ChatViewModel::onServerSettingChanges() {
    reloadClients();
}

void ChatViewModel::handleCloudAction(const CloudAction& action) {
    // Sync delivers on its own thread; state changes only on the main one.
    services_.scheduler.post([weak = weak_from_this(), action] {
        if (auto self = weak.lock()) self->cloudActionReceived(action);
    });
}

void ChatViewModel::cloudActionReceived(const CloudAction& action) {
    assertMainThread();
    const auto* account = std::get_if<CloudAction::AccountAvailable>(&action.event);
    if (!account) return;  // changes and deletions are the store's business
    if (account->available) loadChatIcons();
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
