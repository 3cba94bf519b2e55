#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ai-client/RequestTask.h"
#include "ai-client/Result.h"
#include "ai-records/Run.h"
#include "engine/AssistantService.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadRelay.h"
#include "platform/Scheduler.h"

namespace morlane {

// Watches one run of an assistants-API conversation until it ends, asking
// the service for its state every half second. Each conversation has its
// own poll, so runs of different conversations never share a timer.
//
// One request at a time: a tick while the last poll is still in flight is
// skipped, and an answer that comes after the poll was stopped is dropped.
// One failed poll is tried again at the next tick; a second failure in a
// row ends the poll with that error.
class AssistantRunPoll : public std::enable_shared_from_this<AssistantRunPoll> {
public:
    static constexpr double interval = 0.5;

    // Called once, on the main thread, unless the poll was stopped first:
    // the run as last read when it left the queued and in-progress states
    // (completed or not), or the error of the second failed poll in a row.
    using OnEnd = std::function<void(Result<RunResult>)>;

    static std::shared_ptr<AssistantRunPoll> start(Scheduler& scheduler,
                                                   std::shared_ptr<AssistantService> service,
                                                   std::string threadId, std::string runId,
                                                   OnEnd onEnd);
    ~AssistantRunPoll() { stop(); }

    // Stops the timer and the poll in flight; nothing is reported afterwards.
    void stop();
    bool isActive() const { return active_; }
    // A poll has been sent and its answer has not been taken yet.
    bool isWaiting() const { return waiting_; }
    const std::string& runId() const { return runId_; }

    AssistantRunPoll(Scheduler& scheduler, std::shared_ptr<AssistantService> service,
                     std::string threadId, std::string runId, OnEnd onEnd);

private:
    void tick();
    void answer(std::uint64_t poll, Result<RunResult> result);
    void end(Result<RunResult> result);

    Scheduler& scheduler_;
    std::shared_ptr<AssistantService> service_;
    std::string threadId_;
    std::string runId_;
    OnEnd onEnd_;
    MainThreadRelay relay_;
    Cancellable timer_;
    RequestTask inFlight_;
    bool active_ = false;
    bool waiting_ = false;
    // Numbers the polls, so an answer is taken only from the latest one.
    std::uint64_t polls_ = 0;
    int failuresInARow_ = 0;
};

}  // namespace morlane
