#include "engine/ChatViewModel.h"

#include <cassert>

#include "engine/ChatAssistantRuns.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatIconLoading.h"
#include "engine/ChatStore.h"
#include "engine/ModelCatalogue.h"
#include "engine/Notifications.h"
#include "engine/UnsavedRecords.h"
#include "platform/Console.h"
#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "store/AppDatabase.h"

namespace morlane {

std::shared_ptr<ChatViewModel> ChatViewModel::make(Services services) {
    std::shared_ptr<ChatViewModel> model(new ChatViewModel(services));
    model->start();
    return model;
}

ChatViewModel::ChatViewModel(Services services)
    : services_(services),
      relay_(services.scheduler),
      unsaved_(std::make_unique<UnsavedRecords>()) {}

void ChatViewModel::start() {
    assertMainThread();
    services_.cloud.subscribe(shared_from_this());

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

    bindings_.push_back(selectTabItem_.subscribe([this](const std::optional<PageBarItem>& tab) {
        if (tab && tab->conversation) selectedConversationID_.set(tab->conversation->id);
    }));
    bindings_.push_back(selectModel_.subscribe([weak](const std::optional<std::string>& model) {
        auto self = weak.lock();
        if (!self || !model) return;
        self->services_.defaults.set(ChatDefaultsKeys::selectedModel(), *model);
        self->applyAzureDeployName(*model);
    }));

    selectModel_.set(services_.defaults.get(ChatDefaultsKeys::selectedModel()));
    setSelectServer(buildInServer(services_.defaults.get(ChatDefaultsKeys::server()))
                        .value_or(BuildInServer::default_));
    isPin_.set(services_.defaults.get(ChatDefaultsKeys::pinWindow()));
    reloadClients();
    assistants_.set(services_.store.fetchAllAssistants());
}

ChatViewModel::~ChatViewModel() {
    // Its members (subscriptions, tasks, the relay) belong to the main
    // thread; the event bus and the transport hold it only weakly.
    assertMainThread();
    services_.cloud.unsubscribe(this);
    serverObserver_.cancel();
    databaseObserver_.cancel();
    accountObserver_.cancel();
    bindings_.clear();
    relay_.close();
    // Nothing could receive what these transfers still bring.
    stopTransfers();
}

void ChatViewModel::stopTransfers() {
    for (auto& [id, task] : chatTasks_) task->cancel();
    for (const auto& [id, download] : downloads_) download.cancel();
    for (const auto& batch : uploads_) batch->cancel();
}

void ChatViewModel::shutDown() {
    assertMainThread();
    relay_.close();
    stopTransfers();
    if (assistantRuns_) assistantRuns_->cancelAll();
    // A last chance for what the database refused so far.
    saveKept(false);
}

void ChatViewModel::assertMainThread() const {
    assert(services_.scheduler.isMainThread());
}

void ChatViewModel::notifyMessages(const ChatConversation& conversation,
                                   const std::string& messageId) {
    messageChanges_.set({conversation.id, messageId});
}

void ChatViewModel::setSelectModel(std::optional<std::string> model) {
    assertMainThread();
    selectModel_.set(std::move(model));
}

void ChatViewModel::setAISource(std::string source) {
    assertMainThread();
    aiSource_.set(std::move(source));
}

void ChatViewModel::setSelectServer(BuildInServer server) {
    assertMainThread();
    selectServer_.set(server);
    services_.defaults.set(ChatDefaultsKeys::server(),
                           std::string(rawValue(selectServer_.value())));
}

void ChatViewModel::setIsPin(bool pinned) {
    assertMainThread();
    isPin_.set(pinned);
}

void ChatViewModel::selectTab(std::optional<PageBarItem> tab) {
    assertMainThread();
    selectTabItem_.set(std::move(tab));
}

void ChatViewModel::setChatIcons(std::vector<MorlaneIcon> icons) {
    assertMainThread();
    chatIcons_.set(std::move(icons));
}

void ChatViewModel::setIsLoadingChatIcons(bool loading) {
    assertMainThread();
    isLoadingChatIcons_.set(loading);
}

void ChatViewModel::setIsUploadLoadingChatIcons(bool uploading) {
    assertMainThread();
    isUploadLoadingChatIcons_.set(uploading);
}

void ChatViewModel::setAssistants(std::vector<ChatAssistant> assistants) {
    assertMainThread();
    assistants_.set(std::move(assistants));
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
    for (const auto& listed : conversations_.value())
        if (listed->id == conversationId) return listed;
    return nullptr;
}

void ChatViewModel::loadChatIcons() {
    if (services_.icons) services_.icons->loadChatIcons(*this);
}

void ChatViewModel::finishIconUpload(Result<MorlaneIcon> uploaded,
                                     std::function<void(std::exception_ptr)> completion) {
    assertMainThread();
    if (services_.icons)
        return services_.icons->finishIconUpload(*this, std::move(uploaded), std::move(completion));
    // Without an icon library nothing is kept; the picker still hears back.
    relay_.relay([weak = weak_from_this(), error = uploaded.error(), completion] {
        auto self = weak.lock();
        if (!self) return;
        if (completion) completion(error);
        self->setIsUploadLoadingChatIcons(false);
    })();
}

void ChatViewModel::onDatabasesChanges() {
    assertMainThread();
    loadChatIcons();
    assistants_.set(services_.store.fetchAllAssistants());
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
    relay_.relay([weak = weak_from_this()](const CloudAction& received) {
        if (auto self = weak.lock()) self->cloudActionReceived(received);
    })(action);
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
