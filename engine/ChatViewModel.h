#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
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
#include "engine/BusyCount.h"
#include "engine/ChatError.h"
#include "engine/EventBus.h"
#include "engine/FileUploadBatch.h"
#include "engine/PageBarItem.h"
#include "engine/ReplyTask.h"
#include "foundation/Task.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadRelay.h"
#include "platform/Published.h"
#include "store/ChatConversation.h"
#include "store/ChatMessage.h"
#include "store/MorlaneIcon.h"
#include "store/SaveResult.h"

namespace morlane {

class BackgroundQueue;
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
class UnsavedRecords;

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
// main thread (asserted), and the view model is let go of there; replies
// stream in on the transport's thread and hop over through its relay.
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
    //
    // Views read the state and change it only through the operations below,
    // so nothing bypasses the engine's rules.

    // The client of the chosen back end: one of the three below, or none
    // while the back end's settings are unusable.
    const std::shared_ptr<OpenAIProtocol>& openAIClient() const { return openAIClient_; }
    const std::shared_ptr<OpenAI>& openAI() const { return openAI_; }
    const std::shared_ptr<BuildInAI>& buildInAI() const { return buildInAI_; }
    const std::shared_ptr<AzureOpenAI>& azureAI() const { return azureAI_; }
    // "openai", "azure" or "buildIn" (or whatever text the keychain holds).
    const Published<std::string>& aiSource() const { return aiSource_; }
    const std::optional<AzureOpenAISetting>& azureSetting() const { return azureSetting_; }
    const Published<std::vector<PageBarItem>>& tabItems() const { return tabItems_; }
    const Published<std::vector<ConversationPtr>>& conversations() const { return conversations_; }
    const Published<std::map<std::string, ChatError>>& conversationErrors() const {
        return conversationErrors_;
    }
    const Published<std::optional<std::string>>& selectedConversationID() const {
        return selectedConversationID_;
    }
    const Published<std::optional<std::string>>& selectModel() const { return selectModel_; }
    const Published<BuildInServer>& selectServer() const { return selectServer_; }
    const Published<std::optional<PageBarItem>>& selectTabItem() const { return selectTabItem_; }
    const Published<bool>& isPin() const { return isPin_; }
    const Published<std::vector<ChatAssistant>>& assistants() const { return assistants_; }
    const std::map<std::string, std::shared_ptr<ReplyTask>>& chatTasks() const {
        return chatTasks_;
    }
    const Published<std::map<std::string, MessagePtr>>& loadingMessages() const {
        return loadingMessages_;
    }
    const Published<std::vector<MorlaneIcon>>& chatIcons() const { return chatIcons_; }
    const Published<bool>& isLoadingChatIcons() const { return isLoadingChatIcons_; }
    const Published<bool>& isUploadLoadingChatIcons() const { return isUploadLoadingChatIcons_; }
    const Published<bool>& isUploadingFiles() const { return isUploadingFiles_; }
    const Published<bool>& isAssistantLoading() const { return isAssistantLoading_; }
    // Messages appended, removed or changed in any conversation.
    const Published<MessageChange>& messageChanges() const { return messageChanges_; }

    // ---- what the tool bar, the page bar and the library change -----------

    // The model every request uses; each model is also written to the
    // defaults and picks its Azure deployment. None changes nothing else.
    void setSelectModel(std::optional<std::string> model);
    // The back end the tool bar chose; the client is rebuilt by the settings
    // notification that follows.
    void setAISource(std::string source);
    // Stores the route and writes its raw value to the defaults; the client
    // is rebuilt by the settings notification that follows.
    void setSelectServer(BuildInServer server);
    void setIsPin(bool pinned);
    // Selects a tab (none keeps the selected conversation).
    void selectTab(std::optional<PageBarItem> tab);
    // The icon loading's results.
    void setChatIcons(std::vector<MorlaneIcon> icons);
    void setIsLoadingChatIcons(bool loading);
    // Raised by the icon picker when it starts an upload; lowered when the
    // upload's result has been taken in (finishIconUpload).
    void setIsUploadLoadingChatIcons(bool uploading);
    // The assistants as read again from the store, with their current icons.
    void setAssistants(std::vector<ChatAssistant> assistants);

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
    // messages without files are not stored. A save that fails shows an
    // error toast; the message stays in memory and is stored with the next
    // save that gets through.
    void saveMessage(const MessagePtr& message);
    // Stores the conversation record on the same terms as a message.
    void saveConversation(const ConversationPtr& conversation);
    void clearLoadingMessage(const std::string& conversationId);

    // The main thread applies a streamed reply's chunks at most once per
    // this interval (a frame), joined, whatever the rate they arrive at; the
    // end of the stream and a stop apply what has gathered at once.
    static constexpr double kReplyFrameSeconds = 1.0 / 60.0;

    // ---- stop, delete, regenerate -----------------------------------------

    void stopConversation(const std::string& conversationId);
    void deleteMessage(const MessagePtr& message, const ConversationPtr& conversation);
    void deleteMessageRecord(const ChatMessage& message);
    void regenerateReply(const ConversationPtr& conversation);

    // ---- files --------------------------------------------------------------
    //
    // Both operations start at the next turn of the main loop and report on
    // the main thread; cancelling their task stops their transfers.

    using UploadCompletion = std::function<void(UploadedFiles)>;
    using DownloadCompletion = std::function<void(Result<std::filesystem::path>)>;

    // Uploads local files (file URLs or absolute paths) to the AI service
    // for assistants, five at a time until the list ends; every file is
    // tried, each read off the main thread. The completion gets a chip per
    // uploaded file, in the order the uploads finished, and every failure
    // with its reason. `isUploadingFiles` is true while any upload runs.
    Task uploadFiles(std::vector<std::string> urls, UploadCompletion completion);

    // Fetches the content of a file the service holds (the chip's id is the
    // service's file id) and saves it, byte for byte, as a new file in the
    // user's Downloads folder, through a DownloadedFileWriter: the body is
    // written as it arrives, and a failed, refused or cancelled download
    // leaves nothing. The completion gets the saved file's path or the
    // error; it is always called.
    Task downloadFile(const ChatMessageFile& file, DownloadCompletion completion);

    // ---- assistant library ------------------------------------------------
    //
    // An assistants-API assistant is changed on the AI service first, and
    // here (list, database, cloud) only once the service has taken the
    // change; a chat assistant never touches the service. Each operation
    // starts at the next turn of the main loop and answers there;
    // `isAssistantLoading` is true while any create, update or delete runs.

    // Null when the operation succeeded, else its error.
    using LibraryCompletion = std::function<void(std::exception_ptr)>;
    using CreateCompletion = std::function<void(Result<ChatAssistant>)>;

    // Creates the assistant (on the service first, whose id it then takes,
    // as its files do), lists it last in `assistants` and stores it with its
    // files. A failed save takes it off the list again, deletes the service
    // assistant made for it, and is the error.
    Task createAssistant(ChatAssistant assistant, CreateCompletion completion);
    // Sends the edited assistant to the service; the caller stores it. One
    // no longer listed fails with AssistantNoLongerExistsError, sending
    // nothing.
    Task updateAssistant(ChatAssistant assistant, LibraryCompletion completion);
    // Deletes the assistant on the service (one the service no longer knows
    // counts as deleted), then from the list, the database (its files and
    // conversations go with it) and the cloud, with its files' records. The
    // default assistant and one no longer listed are left alone, silently.
    Task deleteAssistant(ChatAssistant assistant, LibraryCompletion completion);
    // Detaches a stored assistant's file on the service (one it no longer
    // knows counts as detached), then deletes its row and cloud record. A
    // file never stored with an assistant (no assistantId) needs nothing.
    Task deleteAssistantFile(std::shared_ptr<ChatAssistantFile> file, ChatAssistant assistant,
                             LibraryCompletion completion);
    // Stores an edited assistant with its files and then puts it in place of
    // its listed entry, found by id now (the list may have been reloaded
    // while the service answered). One no longer listed is neither stored
    // nor listed: AssistantNoLongerExistsError. A failed write changes
    // nothing and is the result; null when stored.
    std::exception_ptr storeEditedAssistant(const ChatAssistant& assistant);
    // The row deletions, done when they return; a failure is written to the
    // console and handed to the completion.
    void deleteStoredAssistant(const ChatAssistant& assistant,
                               const SaveCompletion& completion = {});
    void deleteStoredAssistantFile(const ChatAssistantFile& file,
                                   const SaveCompletion& completion = {});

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
    // Takes in an icon upload's result through the assistant library: a new
    // icon is stored and listed last. Returns at once; the completion gets
    // null or the upload's error on the main thread, and the upload flag is
    // lowered.
    void finishIconUpload(Result<MorlaneIcon> uploaded,
                          std::function<void(std::exception_ptr)> completion);

    // The conversation listed under an id, or none.
    ConversationPtr conversation(const std::string& conversationId) const;

    // ---- quitting ---------------------------------------------------------

    // The first step of quitting (see ChatEngineLifetime): stops every reply,
    // assistant run, upload and download, so their transfers are cancelled,
    // and closes the way back to the main thread, so nothing the transport
    // still reports is posted. Saves once more what could not be saved so
    // far. For quitting only: a reply started afterwards never arrives.
    void shutDown();

private:
    explicit ChatViewModel(Services services);
    void start();
    void assertMainThread() const;
    // Stops every reply, upload and download transfer.
    void stopTransfers();
    void notifyMessages(const ChatConversation& conversation, const std::string& messageId = {});
    // The tab selected once `tab` is closed.
    std::optional<PageBarItem> selectionAfterClosing(const PageBarItem& tab) const;

    // Back-end builders.
    void makeOpenAIClient();
    void makeBuildInClient();
    void makeAzureClient();
    // When the chosen back end changed: selects its first model unless the
    // selected one is its own.
    void selectModelOf(std::string_view backEnd);
    // Sends are refused, saying which back end lacks what.
    void notSetUp(std::string_view backEnd, const LocalizedText& missing);
    void showInfo(const std::string& title);

    // The reply task.
    void streamChatReply(const std::shared_ptr<ReplyTask>& task,
                         const ConversationPtr& conversation, const std::string& model);
    std::optional<ChatError> clientProblem(const std::string& model) const;
    // Applies the chunks gathered so far and takes again a frame later, until
    // a take finds nothing.
    void takeReplyChunks(const std::shared_ptr<ReplyTask>& task);
    // Applies the chunks gathered so far; false when none had (or the reply
    // has ended).
    bool applyReplyChunks(ReplyTask& task);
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

    // Files.
    void startUploads(const Task& task, std::vector<std::string> urls, UploadCompletion completion,
                      TaskCompletion done);
    void startDownload(const Task& task, const ChatMessageFile& file, DownloadCompletion completion,
                       TaskCompletion done);
    // Posts work to the main thread through the relay.
    FileUploadBatch::MainPoster mainPoster() const;
    BackgroundQueue& fileThreads();

    // The assistant library.
    void startCreateAssistant(const Task& task, ChatAssistant assistant,
                              CreateCompletion completion);
    void storeNewAssistant(ChatAssistant assistant, const std::shared_ptr<OpenAIProtocol>& client,
                           const CreateCompletion& finish);
    void startUpdateAssistant(const Task& task, const ChatAssistant& assistant,
                              LibraryCompletion completion);
    void startDeleteAssistant(const Task& task, const ChatAssistant& assistant,
                              LibraryCompletion completion);
    void removeAssistant(const ChatAssistant& assistant, const LibraryCompletion& finish);
    void startDeleteAssistantFile(const Task& task, std::shared_ptr<ChatAssistantFile> file,
                                  const ChatAssistant& assistant, LibraryCompletion completion);
    std::optional<ChatAssistant> listedAssistant(const std::string& id) const;

    // Saving, with what failed kept for the next attempt.
    void keepForSaving(const ConversationPtr& conversation);
    void keepForSaving(const MessagePtr& message);
    void saveKept(bool toastOnFailure = true);

    Services services_;
    // Every answer of the transport comes back to the main thread through
    // this, so none is posted once the view model has shut down or gone.
    MainThreadRelay relay_;
    std::unique_ptr<UnsavedRecords> unsaved_;
    // The ids that the save under way was asked for, as opposed to records
    // that failed before and are tried again.
    std::vector<std::string> askedToSave_;

    std::shared_ptr<OpenAIProtocol> openAIClient_;
    std::shared_ptr<OpenAI> openAI_;
    std::shared_ptr<BuildInAI> buildInAI_;
    std::shared_ptr<AzureOpenAI> azureAI_;
    Published<std::string> aiSource_{std::string(AISource::buildInIdentifier)};
    std::optional<AzureOpenAISetting> azureSetting_;
    Published<std::vector<PageBarItem>> tabItems_;
    Published<std::vector<ConversationPtr>> conversations_;
    Published<std::map<std::string, ChatError>> conversationErrors_;
    Published<std::optional<std::string>> selectedConversationID_;
    Published<std::optional<std::string>> selectModel_;
    Published<BuildInServer> selectServer_{BuildInServer::default_};
    Published<std::optional<PageBarItem>> selectTabItem_;
    Published<bool> isPin_{false};
    Published<std::vector<ChatAssistant>> assistants_;
    std::map<std::string, std::shared_ptr<ReplyTask>> chatTasks_;
    Published<std::map<std::string, MessagePtr>> loadingMessages_;
    Published<std::vector<MorlaneIcon>> chatIcons_;
    Published<bool> isLoadingChatIcons_{false};
    Published<bool> isUploadLoadingChatIcons_{false};
    Published<bool> isUploadingFiles_{false};
    Published<bool> isAssistantLoading_{false};
    Published<MessageChange> messageChanges_;
    // Overlapping operations share these flags; the last to end lowers them.
    BusyCount uploadingFiles_{isUploadingFiles_};
    BusyCount assistantLoading_{isAssistantLoading_};
    // Uploads and downloads under way, so quitting can stop them.
    std::vector<std::shared_ptr<FileUploadBatch>> uploads_;
    std::map<std::uint64_t, Task> downloads_;
    std::uint64_t nextDownload_ = 0;
    // Threads that read and write whole files; the transport's callbacks
    // hold them weakly.
    std::shared_ptr<BackgroundQueue> fileThreads_;

    // Why sends cannot go out while the chosen back end's settings are
    // unusable or missing; none when the client is fine.
    std::optional<ChatError> clientProblem_;
    // The back end the clients were last built for; none before the first
    // build.
    std::optional<std::string> clientsBackEnd_;
    std::vector<Cancellable> bindings_;
    Cancellable serverObserver_;
    Cancellable databaseObserver_;
    Cancellable accountObserver_;
    // Last, so the turns go first and can still reach the client.
    std::shared_ptr<ChatAssistantRuns> assistantRuns_;
};

}  // namespace morlane
