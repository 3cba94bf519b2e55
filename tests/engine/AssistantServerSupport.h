#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ai-client/OpenAI.h"
#include "ai-records/JsonCodec.h"
#include "ai-records/ThreadMessage.h"
#include "engine/AssistantService.h"
#include "tests/ai-client/ClientTestSupport.h"
#include "tests/support/ManualScheduler.h"

namespace morlane::test {

// The body of a run in a given status, as the service writes it.
inline std::string runJson(const std::string& status, const std::string& id = "run_1",
                           const std::string& thread = "thread_1") {
    return R"({"id":")" + id + R"(","object":"thread.run","created_at":1700000000,"thread_id":")" +
           thread + R"(","assistant_id":"asst_1","status":")" + status +
           R"(","model":"gpt-4","instructions":"","tools":[],"file_ids":[]})";
}

// A text part of a thread message.
inline ThreadMessageContent textContent(
    std::string value,
    std::vector<ThreadMessageContent::MessageText::Annotation> annotations = {}) {
    return ThreadMessageContent::text({std::move(value), std::move(annotations)});
}

// A page of thread messages as the service writes it, its first and last
// ids taken from the messages.
inline std::string messagePage(std::vector<ThreadMessage> data, bool hasMore = false) {
    ThreadMessageDatas datas{
        .data = std::move(data), .firstId = "", .lastId = "", .hasMore = hasMore};
    if (!datas.data.empty()) {
        datas.firstId = datas.data.front().id;
        datas.lastId = datas.data.back().id;
    }
    return encodeJSON(datas);
}

inline LoopbackServer::Reply errorReply(int status = 500) {
    return LoopbackServer::Reply::json(
        R"({"error":{"message":"The server had an error","type":"server_error","param":null,"code":null}})",
        status);
}

// Answers in turn from a script; the last answer repeats.
class ScriptedReplies {
public:
    explicit ScriptedReplies(std::vector<LoopbackServer::Reply> replies)
        : state_(std::make_shared<State>(std::move(replies))) {}

    LoopbackServer::Handler handler() const {
        return [state = state_](const LoopbackServer::Request&) {
            std::lock_guard lock(state->mutex);
            const auto index = std::min(state->served++, state->replies.size() - 1);
            return state->replies[index];
        };
    }

private:
    struct State {
        explicit State(std::vector<LoopbackServer::Reply> r) : replies(std::move(r)) {}
        std::mutex mutex;
        std::vector<LoopbackServer::Reply> replies;
        std::size_t served = 0;
    };
    std::shared_ptr<State> state_;
};

// Holds the server's answers back until the test opens it, to keep a
// request in flight.
class Gate {
public:
    void open() {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }
    // A handler that waits (bounded) for the gate, then answers.
    LoopbackServer::Handler handler(LoopbackServer::Handler then) const {
        return [state = state_, then = std::move(then)](const LoopbackServer::Request& request) {
            std::unique_lock lock(state->mutex);
            state->changed.wait_for(lock, answerLimit, [&] { return state->open; });
            lock.unlock();
            return then(request);
        };
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The public client against an HTTPS loopback server, and the assistant
// service over it.
struct AssistantServer {
    SecureLoopback loopback;
    LoopbackServer& server = loopback.server;
    std::shared_ptr<OpenAIProtocol> client =
        std::make_shared<OpenAI>(OpenAI::Configuration{.token = "sk-test",
                                                       .organizationIdentifier = std::nullopt,
                                                       .host = loopback.server.hostAndPort(),
                                                       .timeoutInterval = 30},
                                 loopback.session);
    std::shared_ptr<AssistantService> service =
        std::make_shared<ClientAssistantService>([this] { return client; });

    std::size_t count(const std::string& method, const std::string& path) const {
        std::size_t n = 0;
        for (const auto& request : server.requests())
            if (request.method == method && request.path == path) ++n;
        return n;
    }
};

// Runs the main thread's posted work until `done` holds, waiting in real
// time (bounded) for answers that the transport posts. Virtual time does not
// move. The way to wait for an answer: it holds however the answer was run,
// also when an advance() or runPending() took it before the wait began.
[[nodiscard]] inline bool settle(ManualScheduler& scheduler, const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + answerLimit;
    for (;;) {
        scheduler.runPending();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Waits (real time, bounded) until the transport has posted something to
// the main thread, then runs what is posted. Only for a post that nothing
// can have run yet and whose running shows nothing (a stopped transfer's
// report): after an advance() or runPending() the post sought may already
// have been run, on a busy machine as soon as the request went out, and
// this would wait for one that never comes. Wait for an answer's effect
// with settle().
[[nodiscard]] inline bool runNextPost(ManualScheduler& scheduler) {
    const auto limit = std::chrono::steady_clock::now() + answerLimit;
    while (scheduler.pendingPosts() == 0) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    scheduler.runPending();
    return true;
}

// Counts the calls made through it, at the moment they are made.
class CountingService final : public AssistantService {
public:
    explicit CountingService(std::shared_ptr<AssistantService> inner) : inner_(std::move(inner)) {}

    int retrieves = 0;
    int cancels = 0;

    RequestTask createThreadMessage(const std::string& threadId,
                                    const ThreadCreate::Message& create,
                                    Completion<ThreadMessage> completion) override {
        return inner_->createThreadMessage(threadId, create, std::move(completion));
    }
    RequestTask threadMessages(const PageQuery& query, const std::string& threadId,
                               Completion<ThreadMessageDatas> completion) override {
        return inner_->threadMessages(query, threadId, std::move(completion));
    }
    RequestTask createThreadRun(const std::string& threadId, const RunCreate& create,
                                Completion<RunResult> completion) override {
        return inner_->createThreadRun(threadId, create, std::move(completion));
    }
    RequestTask retrieveThreadRun(const std::string& threadId, const std::string& runId,
                                  Completion<RunResult> completion) override {
        ++retrieves;
        return inner_->retrieveThreadRun(threadId, runId, std::move(completion));
    }
    RequestTask cancelThreadRun(const std::string& threadId, const std::string& runId,
                                Completion<RunResult> completion) override {
        ++cancels;
        return inner_->cancelThreadRun(threadId, runId, std::move(completion));
    }
    RequestTask retrieveFile(const std::string& fileId,
                             Completion<FileResult> completion) override {
        return inner_->retrieveFile(fileId, std::move(completion));
    }
    std::shared_ptr<AssistantService> pinned() override {
        return std::make_shared<CountingService>(inner_->pinned());
    }

private:
    std::shared_ptr<AssistantService> inner_;
};

}  // namespace morlane::test
