#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ClientTestSupport.h"
#include "TransferRecorder.h"
#include "ai-client/CurlTransfer.h"
#include "ai-client/CurlWorker.h"
#include "platform/TransportError.h"
#include "tests/support/CapturedConsole.h"
#include "tests/support/LoopbackServer.h"

namespace morlane {
namespace {

using test::LoopbackServer;
using test::TransferRecorder;

// A worker on its own thread whose multi stack fails on demand: either call
// that drives it answers with `failure` while `broken` is set, and every
// call is counted.
class FailingStack {
public:
    FailingStack(bool performFails, CURLMcode failure) {
        auto calls = CurlWorker::curlMultiCalls();
        auto perform = calls.perform;
        auto poll = calls.poll;
        calls.perform = [this, perform, performFails, failure](CURLM* multi, int* running) {
            ++performs;
            return broken && performFails ? failure : perform(multi, running);
        };
        calls.poll = [this, poll, performFails, failure](CURLM* multi, int timeoutMs) {
            return broken && !performFails ? failure : poll(multi, timeoutMs);
        };
        worker = std::make_shared<CurlWorker>("", std::move(calls));
        thread = std::thread([w = worker] { w->run(); });
    }
    ~FailingStack() {
        worker->stop();
        thread.join();
    }

    // Sends a GET to the server and waits (bounded) for its end.
    [[nodiscard]] bool fetch(const LoopbackServer& server, TransferRecorder& recorder) {
        auto transfer = std::make_shared<CurlTransfer>(
            worker, URLRequest{.url = server.baseUrl() + "/x", .timeoutInterval = 30},
            recorder.delegate());
        transfer->resume();
        return recorder.waitForCompletion();
    }

    std::atomic<bool> broken{false};
    std::atomic<int> performs{0};
    std::shared_ptr<CurlWorker> worker;
    std::thread thread;
};

// A transfer, a second one and, once the stack works again, a third.
void failAndRecover(bool performFails, CURLMcode failure) {
    LoopbackServer server;
    server.route("GET", "/x", LoopbackServer::Reply::json(R"({"ok":1})"));
    FailingStack stack(performFails, failure);
    stack.broken = true;

    TransferRecorder first;
    ASSERT_TRUE(stack.fetch(server, first));
    const auto error = test::errorAs<TransportError>(first.error());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TransportError::Kind::other);
    EXPECT_NE(error->detail().find(curl_multi_strerror(failure)), std::string::npos)
        << error->detail();

    // After the failure the worker waits for work: the next transfer costs
    // one more turn of the stack, not a loop of them.
    const int performsBefore = stack.performs;
    TransferRecorder second;
    ASSERT_TRUE(stack.fetch(server, second));
    EXPECT_TRUE(second.failed());
    EXPECT_EQ(stack.performs - performsBefore, 1);

    // Once the stack works again, so do transfers.
    stack.broken = false;
    TransferRecorder third;
    ASSERT_TRUE(stack.fetch(server, third));
    EXPECT_FALSE(third.failed());
    EXPECT_EQ(third.body(), R"({"ok":1})");
}

TEST(CurlWorker, AFailingMultiStackFailsItsTransfersWithoutSpinning) {
    struct Case {
        const char* name;
        bool performFails;
        CURLMcode failure;
    };
    const Case cases[] = {
        {"perform", true, CURLM_INTERNAL_ERROR},
        {"poll", false, CURLM_UNRECOVERABLE_POLL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Captured from before the worker starts until it has been joined,
        // so no line of it can race the capture.
        const std::string console =
            test::capturedConsole([&] { failAndRecover(c.performFails, c.failure); });
        EXPECT_NE(console.find(curl_multi_strerror(c.failure)), std::string::npos) << console;
    }
}

}  // namespace
}  // namespace morlane
