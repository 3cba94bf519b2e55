#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai-client/Result.h"
#include "engine/BusyCount.h"
#include "foundation/Task.h"
#include "platform/MainThreadRelay.h"
#include "platform/Published.h"
#include "store/ChatAssistant.h"
#include "store/MorlaneIcon.h"
#include "store/SaveResult.h"

namespace morlane {

class ChatBackEnd;
class ChatIconLoading;
class ChatStore;
class OpenAIProtocol;
class Scheduler;

// The assistant library: every stored assistant and the tab icons the icon
// picker offers. An assistants-API assistant is changed on the AI service
// first, and here (list, database, cloud) only once the service has taken
// the change; a chat assistant never touches the service. Each operation
// starts at the next turn of the main loop and answers there;
// `isAssistantLoading` is true while any create, update or delete runs.
// Main thread only.
class ChatAssistantLibrary : public std::enable_shared_from_this<ChatAssistantLibrary> {
public:
    // The collaborators; every one must outlive the library.
    struct Services {
        Scheduler& scheduler;
        ChatStore& store;
        // The client the service's assistants are changed through.
        std::shared_ptr<ChatBackEnd> backEnd;
        // The icon loading; none: icons are not loaded.
        ChatIconLoading* icons = nullptr;
    };

    // Null when the operation succeeded, else its error.
    using LibraryCompletion = std::function<void(std::exception_ptr)>;
    using CreateCompletion = std::function<void(Result<ChatAssistant>)>;

    // Reads the stored assistants.
    explicit ChatAssistantLibrary(Services services);
    ~ChatAssistantLibrary();
    ChatAssistantLibrary(const ChatAssistantLibrary&) = delete;
    ChatAssistantLibrary& operator=(const ChatAssistantLibrary&) = delete;

    const Published<std::vector<ChatAssistant>>& assistants() const { return assistants_; }
    const Published<std::vector<MorlaneIcon>>& chatIcons() const { return chatIcons_; }
    const Published<bool>& isLoadingChatIcons() const { return isLoadingChatIcons_; }
    const Published<bool>& isUploadLoadingChatIcons() const { return isUploadLoadingChatIcons_; }
    const Published<bool>& isAssistantLoading() const { return isAssistantLoading_; }

    // The icon loading's results.
    void setChatIcons(std::vector<MorlaneIcon> icons);
    void setIsLoadingChatIcons(bool loading);
    // Raised by the icon picker when it starts an upload; lowered when the
    // upload's result has been taken in (finishIconUpload).
    void setIsUploadLoadingChatIcons(bool uploading);
    // The assistants as read again from the store, with their current icons.
    void setAssistants(std::vector<ChatAssistant> assistants);

    // Fills `chatIcons` through the icon loading.
    void loadChatIcons();
    // Takes in an icon upload's result through the icon loading: a new icon
    // is stored and listed last. Returns at once; the completion gets null
    // or the upload's error on the main thread, and the upload flag is
    // lowered.
    void finishIconUpload(Result<MorlaneIcon> uploaded,
                          std::function<void(std::exception_ptr)> completion);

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

    // Quitting: closes the way back to the main thread, so nothing the
    // service still answers is posted.
    void shutDown();

private:
    void assertMainThread() const;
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

    Services services_;
    MainThreadRelay relay_;
    Published<std::vector<ChatAssistant>> assistants_;
    Published<std::vector<MorlaneIcon>> chatIcons_;
    Published<bool> isLoadingChatIcons_{false};
    Published<bool> isUploadLoadingChatIcons_{false};
    Published<bool> isAssistantLoading_{false};
    // Overlapping operations share the flag; the last to end lowers it.
    BusyCount assistantLoading_{isAssistantLoading_};
};

}  // namespace morlane
