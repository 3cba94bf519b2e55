/*
 * Drives curl transfers from one worker loop, fed by a command queue that other threads fill.
 * mutex_ guards the queue and the two stop flags; running_ belongs to the thread inside run() and
 * needs no lock. Each pass of the loop drains the commands, lets curl move data, hands finished
 * transfers their result, ends the idle ones and then sleeps in poll until activity, a wake-up or
 * the nearest deadline. Once stop() is seen, the queued and the running transfers are ended as
 * cancelled and the loop returns.
 */
#include "ai-client/CurlWorker.h"

#include <algorithm>
#include <chrono>

#include "ai-client/CurlTransfer.h"
#include "platform/Console.h"
#include "platform/TransportError.h"

namespace morlane {

namespace {

// The longest the loop sleeps with nothing to do; a command wakes it anyway.
constexpr int idlePollMs = 1000;

std::exception_ptr cancelledError() {
    return std::make_exception_ptr(TransportError(TransportError::Kind::cancelled));
}

}  // namespace

CurlWorker::MultiCalls CurlWorker::curlMultiCalls() {
    return {
        .perform = [](CURLM* multi, int* running) { return curl_multi_perform(multi, running); },
        .poll =
            [](CURLM* multi, int timeoutMs) {
                return curl_multi_poll(multi, nullptr, 0, timeoutMs, nullptr);
            },
    };
}

CurlWorker::CurlWorker(std::string caFile) : CurlWorker(std::move(caFile), curlMultiCalls()) {}

CurlWorker::CurlWorker(std::string caFile, MultiCalls calls)
    : multi_(curl_multi_init()), caFile_(std::move(caFile)), calls_(std::move(calls)) {
    // Streams of one host share a connection where the server speaks HTTP/2.
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
}

CurlWorker::~CurlWorker() {
    curl_multi_cleanup(multi_);
}

bool CurlWorker::post(Command command) {
    {
        std::lock_guard lock(mutex_);
        // Tested under the lock that also covers the push: takeCommands() sets stopped_ in the
        // same locked section as its last swap, so a command either lands in that last batch or is
        // refused, and none stays behind in the queue.
        if (stopped_) return false;
        commands_.push_back(std::move(command));
    }
    // The worker sleeps in one of two places, waitForCommand() or poll, so both are woken. A curl
    // wake-up sent while nobody polls is kept and makes the next poll return at once.
    commandPosted_.notify_one();
    curl_multi_wakeup(multi_);
    return true;
}

bool CurlWorker::start(std::shared_ptr<CurlTransfer> transfer) {
    return post({Action::start, std::move(transfer)});
}

void CurlWorker::cancel(std::shared_ptr<CurlTransfer> transfer) {
    post({Action::cancel, std::move(transfer)});
}

void CurlWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    commandPosted_.notify_one();
    curl_multi_wakeup(multi_);
}

void CurlWorker::run() {
    while (takeCommands())
        if (turn() != CURLM_OK) waitForCommand();
}

bool CurlWorker::takeCommands() {
    std::vector<Command> commands;
    bool stopping = false;
    {
        std::lock_guard lock(mutex_);
        commands.swap(commands_);
        stopping = stopping_;
        stopped_ = stopping;
    }
    // The batch runs with mutex_ released, because a callback run from begin() or end() may post a
    // command, which locks mutex_ again.
    for (auto& command : commands) {
        // When stopping, even a start command ends its transfer as cancelled, so its owner still
        // gets an outcome.
        if (stopping || command.action == Action::cancel) {
            end(command.transfer, cancelledError());
        } else {
            begin(command.transfer);
        }
    }
    if (!stopping) return true;
    while (!running_.empty()) end(running_.back(), cancelledError());
    return false;
}

CURLMcode CurlWorker::turn() {
    int active = 0;
    CURLMcode code = calls_.perform(multi_, &active);
    // Transfers that did finish keep their own outcome.
    collectFinished();
    if (code != CURLM_OK) {
        failEverything("curl_multi_perform", code);
        return code;
    }
    // Comes after perform and collectFinished(), so a transfer that has just moved data or
    // completed is not reported as timed out.
    expireIdle();
    code = calls_.poll(multi_, pollTimeoutMs());
    if (code != CURLM_OK) failEverything("curl_multi_poll", code);
    return code;
}

void CurlWorker::failEverything(const char* call, CURLMcode code) {
    // Nothing is known about the transfers the stack held: each one ends
    // with the failure rather than waiting for an answer that cannot come.
    const std::string detail = std::string("the network transport failed (") + call + ": " +
                               curl_multi_strerror(code) + ")";
    consoleLine("Network transport: " + detail);
    while (!running_.empty())
        end(running_.back(),
            std::make_exception_ptr(TransportError(TransportError::Kind::other, detail)));
}

void CurlWorker::waitForCommand() {
    // Trying the failed stack again at once would only spin; the next
    // transfer (or stop) is the moment to try again.
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a command posted since the failure is not
    // missed. No transfer is neglected meanwhile, as failEverything() has emptied running_.
    commandPosted_.wait(lock, [&] { return !commands_.empty() || stopping_; });
}

void CurlWorker::begin(const std::shared_ptr<CurlTransfer>& transfer) {
    if (transfer->isFinished()) return;
    if (transfer->isCancelled()) {
        end(transfer, cancelledError());
        return;
    }
    if (!transfer->prepare(caFile_)) return;
    if (curl_multi_add_handle(multi_, transfer->handle()) != CURLM_OK) {
        transfer->finish(std::make_exception_ptr(
            TransportError(TransportError::Kind::other, "the transfer could not be started")));
        return;
    }
    // Added only once curl holds the handle, which lets end() remove the handle of whatever it
    // finds in running_.
    running_.push_back(transfer);
}

// Takes its own shared_ptr because callers pass running_.back(), an element that the erase below
// destroys. The early return removes nothing, so the loops that empty running_ rely on its entries
// being unfinished.
void CurlWorker::end(std::shared_ptr<CurlTransfer> transfer, std::exception_ptr error) {
    if (transfer->isFinished()) return;
    const auto it = std::ranges::find(running_, transfer);
    if (it != running_.end()) {
        // Taking a handle off mid-answer closes its connection: the server
        // sees the client go, and no half-read connection is reused.
        curl_multi_remove_handle(multi_, transfer->handle());
        running_.erase(it);
    }
    transfer->finish(std::move(error));
}

void CurlWorker::collectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        const auto it = std::ranges::find_if(
            running_, [&](const auto& t) { return t->handle() == message->easy_handle; });
        if (it == running_.end()) continue;
        const std::shared_ptr<CurlTransfer> transfer = *it;
        // Copied out first, since curl's message is no longer valid after
        // curl_multi_remove_handle.
        const CURLcode code = message->data.result;
        running_.erase(it);
        curl_multi_remove_handle(multi_, transfer->handle());
        transfer->finish(code);
    }
}

void CurlWorker::expireIdle() {
    const auto now = CurlTransfer::Clock::now();
    // Gathered before ending, as end() erases from running_ and would invalidate the loop over it.
    std::vector<std::shared_ptr<CurlTransfer>> expired;
    for (const auto& transfer : running_)
        if (transfer->idleDeadline() <= now) expired.push_back(transfer);
    for (const auto& transfer : expired)
        end(transfer, std::make_exception_ptr(TransportError(
                          TransportError::Kind::timedOut, "no data arrived within the time-out")));
}

int CurlWorker::pollTimeoutMs() const {
    long curlMs = -1;
    curl_multi_timeout(multi_, &curlMs);
    long timeout = curlMs < 0 ? idlePollMs : std::min<long>(curlMs, idlePollMs);
    const auto now = CurlTransfer::Clock::now();
    for (const auto& transfer : running_) {
        const auto deadline = transfer->idleDeadline();
        if (deadline == CurlTransfer::Clock::time_point::max()) continue;
        // The cast drops fractions, so one millisecond is added: with 40.3 ms left the poll waits
        // 41 ms and wakes after the deadline, not just before it with nothing to expire. A
        // deadline already past is raised to 0 below, so poll returns at once.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        timeout = std::min<long>(timeout, std::max<long>(left, 0));
    }
    return static_cast<int>(timeout);
}

}  // namespace morlane
