#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai-client/AzureOpenAI.h"
#include "ai-client/BuildInAI.h"
#include "ai-client/OpenAI.h"
#include "ai-records/ChatStreamResult.h"
#include "engine/AzureOpenAISetting.h"
#include "engine/ChatError.h"
#include "engine/EventBus.h"
#include "engine/PageBarItem.h"
#include "engine/ReplyTask.h"
#include "platform/Cancellable.h"
#include "platform/Published.h"
#include "store/ChatConversation.h"
#include "store/ChatMessage.h"
#include "store/MorlaneIcon.h"

namespace morlane {

class ChatAssistantRuns;
class ChatClientFactory;
class ChatIconLoading;
class ChatStore;
class Defaults;
class DetachedViewCollector;
class NotificationCenter;
class Scheduler;
class SecretStore;
class Toaster;
class TokenCounter;

// A change inside a conversation that the views redraw: its message list
// (`messageId` empty) or the text of one message.
struct MessageChange {
    std::string conversationId;
    std::string messageId;
    bool operator==(const MessageChange&) const = default;
};

// The one state object of the chat engine: the tabs and their
// conversations, the chosen back end and its client, and every reply in
// flight. Views bind to its published members and call its operations; none
// of them talks to a client directly. All state is read and changed on the
// main thread (asserted); replies stream in on the transport's thread and
// hop over through the scheduler.
class ChatViewModel : public CloudSubscriber,
                      public EventBusIdentifiable,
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

    using ConversationPtr = std::shared_ptr<ChatConversation>;
    using MessagePtr = std::shared_ptr<ChatMessage>;

    // Builds the view model, subscribes it to the cloud bus and the settings
    // notifications, reads the stored model, route and pin state, builds the
    // client of the chosen back end and reads the assistants.
    static std::shared_ptr<ChatViewModel> make(Services services);
    ~ChatViewModel() override;
    ChatViewModel(const ChatViewModel&) = delete;
    ChatViewModel& operator=(const ChatViewModel&) = delete;

    // ---- state ------------------------------------------------------------

    // The client of the chosen back end: one of the three below, or none
    // while the back end's settings are unusable.
    std::shared_ptr<OpenAIProtocol> openAIClient;
    std::shared_ptr<OpenAI> openAI;
    std::shared_ptr<BuildInAI> buildInAI;
    std::shared_ptr<AzureOpenAI> azureAI;
    // "openai", "azure" or "buildIn" (or whatever text the keychain holds).
    Published<std::string> aiSource{std::string(AISource::buildInIdentifier)};
    std::optional<AzureOpenAISetting> azureSetting;
    Published<std::vector<PageBarItem>> tabItems;
    Published<std::vector<ConversationPtr>> conversations;
    Published<std::map<std::string, ChatError>> conversationErrors;
    Published<std::optional<std::string>> selectedConversationID;
    Published<std::optional<std::string>> selectModel;
    const Published<BuildInServer>& selectServer() const { return selectServer_; }
    Published<std::optional<PageBarItem>> selectTabItem;
    Published<bool> isPin{false};
    Published<std::vector<ChatAssistant>> assistants;
    std::map<std::string, std::shared_ptr<ReplyTask>> chatTasks;
    Published<std::map<std::string, MessagePtr>> loadingMessages;
    Published<std::vector<MorlaneIcon>> chatIcons;
    Published<bool> isLoadingChatIcons{false};
    Published<bool> isUploadLoadingChatIcons{false};
    Published<bool> isUploadingFiles{false};
    Published<bool> isAssistantLoading{false};
    // Messages appended, removed or changed in any conversation.
    Published<MessageChange> messageChanges;

    // Stores the route and writes its raw value to the defaults; the client
    // is rebuilt by the settings notification that follows.
    void setSelectServer(BuildInServer server);

    // ---- catalogue --------------------------------------------------------

    static std::string modelDisplayName(std::string_view model);
    static int contextTokenLimit(std::string_view model);
    static std::string systemPrompt(std::string_view model);

    // ---- back-end client --------------------------------------------------

    // Reads the chosen back end from the keychain and builds its client.
    void reloadClients();
    // Points the Azure client at the deployment of the model.
    void applyAzureDeployName(const std::string& model);

    // ---- tabs and conversations -------------------------------------------

    void addTabItem(const PageBarItem& tab);
    void removeTabItem(const PageBarItem& tab);
    void upsertConversation(const ConversationPtr& conversation);
    // Creates an empty thread for a new assistants-API conversation, then
    // gives the conversation the thread's id and lists it.
    void createThreadConversation(const ConversationPtr& conversation);
    void deleteConversationIfEmpty(const ConversationPtr& conversation);

    // ---- sending ----------------------------------------------------------

    void sendUserMessage(const MessagePtr& message, const ConversationPtr& conversation);
    void startChatTask(const std::string& conversationId, const std::string& model);
    // The history kept within the model's window, and the room left for the
    // reply.
    static std::pair<std::vector<MessagePtr>, std::int64_t> trimHistory(
        const std::vector<MessagePtr>& messages, std::string_view model, std::int64_t reserved);
    static Chat makeChat(const ChatMessage& message);
    MessagePtr makePlaceholderReply(const ConversationPtr& conversation);
    // Stores a finished message with its files; placeholders and blank
    // messages without files are not stored.
    void saveMessage(const MessagePtr& message);
    void clearLoadingMessage(const std::string& conversationId);

    // ---- stop, delete, regenerate -----------------------------------------

    void stopConversation(const std::string& conversationId);
    void deleteMessage(const MessagePtr& message, const ConversationPtr& conversation);
    void deleteMessageRecord(const ChatMessage& message);
    void regenerateReply(const ConversationPtr& conversation);

    // ---- events -----------------------------------------------------------

    void onDatabasesChanges();
    // Pages and conversations of an assistant that is no longer stored (a
    // deletion on another machine moved its conversations to the default
    // assistant) go on with the default assistant "1". Nothing changes while
    // the default assistant is not among the stored ones: an empty list may
    // be a failed read.
    void rebindDeletedAssistants();
    void onAccountSettingChanges();
    void onServerSettingChanges();
    // The cloud bus's handler; runs on the sync engine's thread and hands
    // the event to the main thread.
    void handleCloudAction(const CloudAction& action) override;
    // The handling of a cloud event, on the main thread.
    void cloudActionReceived(const CloudAction& action);
    CloudEventBus& eventBus() const override { return services_.cloud; }

    // Fills `chatIcons` through the assistant library.
    void loadChatIcons();

    // The conversation listed under an id, or none.
    ConversationPtr conversation(const std::string& conversationId) const;

private:
    explicit ChatViewModel(Services services);
    void start();
    void assertMainThread() const;
    void notifyMessages(const ChatConversation& conversation, const std::string& messageId = {});

    // Back-end builders.
    void makeOpenAIClient();
    void makeBuildInClient();
    void makeAzureClient();
    void showInfo(const std::string& title);

    // The reply task.
    void streamChatReply(const std::shared_ptr<ReplyTask>& task,
                         const ConversationPtr& conversation, const std::string& model);
    std::optional<ChatError> clientProblem(const std::string& model) const;
    void handleStreamResult(const std::shared_ptr<ReplyTask>& task,
                            Result<ChatStreamResult> result);
    void handleStreamEnd(const std::shared_ptr<ReplyTask>& task, std::exception_ptr error);
    void applyStreamChunk(ReplyTask& task, const ChatStreamResult& chunk);
    void failReply(ReplyTask& task, const ChatError& error);
    void setConversationError(const std::string& conversationId, const ChatError& error);

    // The assistants-API road; the one place where it joins this object.
    // Each conversation's turn has its own run poll (ChatAssistantRuns).
    friend class ChatAssistantRuns;
    void startAssistantTask(const MessagePtr& message, const std::string& conversationId,
                            const std::string& model, bool regenerating);
    void cancelAssistantRun(const ConversationPtr& conversation);
    void regenerateAssistantReply(const ConversationPtr& conversation);
    ChatAssistantRuns& assistantRuns();

    Services services_;
    Published<BuildInServer> selectServer_{BuildInServer::default_};
    // Why sends cannot go out while the chosen back end's settings are
    // unusable; none when the client is fine.
    std::optional<std::string> clientProblem_;
    std::vector<Cancellable> bindings_;
    Cancellable serverObserver_;
    Cancellable databaseObserver_;
    Cancellable accountObserver_;
    // Last, so the turns go first and can still reach the client.
    std::shared_ptr<ChatAssistantRuns> assistantRuns_;
};

}  // namespace morlane
