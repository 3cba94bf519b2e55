/*
 * Polls a run from a repeating timer: tick() sends a request, answer() judges the result, and
 * end() stops the polling and reports. The timer and the request callbacks hold only weak
 * pointers, so letting go of the last shared pointer stops the poll through its destructor.
 */
#include "engine/AssistantRunPoll.h"

#include <cassert>

namespace morlane {

namespace {

// The states in which a run is still on its way to an answer.
bool isUnderway(RunResult::Status status) {
    return status == RunResult::Status::queued || status == RunResult::Status::inProgress;
}

}  // namespace

AssistantRunPoll::AssistantRunPoll(Scheduler& scheduler, std::shared_ptr<AssistantService> service,
                                   std::string threadId, std::string runId, OnEnd onEnd)
    : scheduler_(scheduler),
      service_(std::move(service)),
      threadId_(std::move(threadId)),
      runId_(std::move(runId)),
      onEnd_(std::move(onEnd)),
      relay_(scheduler) {}

std::shared_ptr<AssistantRunPoll> AssistantRunPoll::start(Scheduler& scheduler,
                                                          std::shared_ptr<AssistantService> service,
                                                          std::string threadId, std::string runId,
                                                          OnEnd onEnd) {
    auto poll = std::make_shared<AssistantRunPoll>(
        scheduler, std::move(service), std::move(threadId), std::move(runId), std::move(onEnd));
    poll->active_ = true;
    // Set up here and not in the constructor, because a weak pointer to the poll exists only once
    // a shared pointer owns it.
    poll->timer_ = scheduler.every(interval, [weak = std::weak_ptr(poll)] {
        if (auto self = weak.lock()) self->tick();
    });
    return poll;
}

void AssistantRunPoll::stop() {
    active_ = false;
    timer_.cancel();
    // Once an answer is taken waiting_ is false, so only an unanswered request is cancelled and a
    // repeated stop() does no harm.
    if (waiting_) inFlight_.cancel();
    waiting_ = false;
    inFlight_ = {};
}

void AssistantRunPoll::tick() {
    assert(scheduler_.isMainThread());
    if (!active_ || waiting_) return;
    waiting_ = true;
    const auto poll = ++polls_;
    inFlight_ = service_->retrieveThreadRun(
        threadId_, runId_, relay_.relay([weak = weak_from_this(), poll](Result<RunResult> result) {
            if (auto self = weak.lock()) self->answer(poll, std::move(result));
        }));
}

void AssistantRunPoll::answer(std::uint64_t poll, Result<RunResult> result) {
    if (!active_ || poll != polls_) return;  // stopped meanwhile, or an older poll
    waiting_ = false;
    inFlight_ = {};
    if (!result.isSuccess()) {
        // Only failures in a row count: failure, success, failure keeps polling, because the
        // success sets the count back to 0, while failure, failure ends it.
        if (++failuresInARow_ >= 2) end(std::move(result));
        return;
    }
    failuresInARow_ = 0;
    if (!isUnderway(result.value().status)) end(std::move(result));
}

void AssistantRunPoll::end(Result<RunResult> result) {
    // Stopping first means the callback already finds isActive() false, and no further tick can
    // follow the report.
    stop();
    // The owner may let go of the poll inside the callback.
    auto onEnd = std::move(onEnd_);
    if (onEnd) onEnd(std::move(result));
}

}  // namespace morlane
