#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/AssistantRunPoll.h"
#include "engine/AssistantService.h"
#include "engine/AssistantTurnHost.h"
#include "engine/ThreadReply.h"
#include "platform/MainThreadRelay.h"
#include "platform/Scheduler.h"

namespace morlane {

// One turn of an assistants-API conversation: the user's message goes to
// the conversation's thread (the conversation's id is the thread's id), a
// run of the assistant answers it, a poll watches the run, and once it has
// completed the run's messages become the replies of the conversation.
//
// Every step runs on the main thread and checks, after each answer of the
// service, whether the turn was cancelled meanwhile: a stop while the thread
// message is being created never starts a run. A run that is still going on
// the service when the turn is cancelled is cancelled there too, also when
// the stop came while the run was being created.
class AssistantTurn : public std::enable_shared_from_this<AssistantTurn> {
public:
    struct Context {
        Scheduler& scheduler;
        std::shared_ptr<AssistantService> service;
        AssistantTurnHost& host;
    };

    // Starts the turn for a new user message, which is appended to the
    // conversation first, or, when regenerating, for the conversation's last
    // user message, which already has its thread message.
    static std::shared_ptr<AssistantTurn> start(const Context& context,
                                                std::shared_ptr<ChatConversation> conversation,
                                                std::shared_ptr<ChatMessage> message,
                                                bool regenerating);

    AssistantTurn(const Context& context, std::shared_ptr<ChatConversation> conversation,
                  std::shared_ptr<ChatMessage> message);
    ~AssistantTurn();

    // Stops whatever the turn is doing; nothing of it runs afterwards.
    void cancel();
    // The turn has ended: replies read, failed or cancelled.
    bool isFinished() const { return finished_; }
    // A request of the turn, or a poll of its run, awaits its answer.
    bool isWaiting() const { return waiting_ || (poll_ && poll_->isWaiting()); }
    // The run is being watched.
    bool isPolling() const { return poll_ && poll_->isActive(); }

private:
    // What the transport's thread and the main thread both read: a run whose
    // creation is answered after a stop is cancelled from wherever the answer
    // lands, even once the turn itself is gone.
    struct RunState {
        std::mutex mutex;
        bool stopped = false;
        std::optional<std::string> runId;
        bool over = false;  // ended on the service, or already cancelled
    };

    void sendThreadMessage();
    void threadMessageCreated(Result<ThreadMessage> result);
    void createRun();
    void runCreated(Result<RunResult> result);
    void runEnded(Result<RunResult> result);

    void readReplies(std::optional<std::string> after);
    void pageRead(Result<ThreadMessageDatas> result);
    void buildNextReply();
    void lookUpCitedFile();
    void fileLookedUp(Result<FileResult> result);
    void placeReply(const ThreadMessage& source);

    void fail(std::exception_ptr error);
    void fail(const ChatError& error);
    void finish();
    // The completion of the run's creation: it notes the run's id where a
    // stop can find it, and cancels the run at once when the stop came first
    // (from the transport's thread, through a pinned service).
    static AssistantService::Completion<RunResult> runCreation(
        std::shared_ptr<RunState> run, std::shared_ptr<AssistantService> service,
        std::string threadId, AssistantService::Completion<RunResult> then);
    static void cancelRun(const std::shared_ptr<RunState>& run,
                          const std::shared_ptr<AssistantService>& service,
                          const std::string& threadId);
    void markRunOver();

    template <class T, class Step>
    AssistantService::Completion<T> step(Step next);

    Context context_;
    std::shared_ptr<ChatConversation> conversation_;
    std::shared_ptr<ChatMessage> message_;
    std::string threadId_;
    MainThreadRelay relay_;
    std::shared_ptr<RunState> run_ = std::make_shared<RunState>();
    std::shared_ptr<ChatMessage> placeholder_;
    std::shared_ptr<AssistantRunPoll> poll_;
    RequestTask inFlight_;
    bool waiting_ = false;
    bool cancelled_ = false;
    bool finished_ = false;

    // Reading the replies: the run's new thread messages, in order, and the
    // one being built with the names of its cited files.
    std::optional<std::string> cursor_;
    std::vector<ThreadMessage> replies_;
    std::size_t next_ = 0;
    std::vector<std::string> citedFiles_;
    std::string lookingUp_;
    std::map<std::string, std::string> fileNames_;
    bool filled_ = false;
};

}  // namespace morlane
