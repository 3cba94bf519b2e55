#include <gtest/gtest.h>

#include <future>
#include <tuple>

#include "ClientTestSupport.h"
#include "ai-client/CurlErrors.h"
#include "ai-client/CurlURLSession.h"
#include "platform/TransportError.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificate.h"

namespace morlane {
namespace {

using test::LoopbackServer;
using Kind = TransportError::Kind;

// Everything a raw transfer reports, in order, with the reporting thread.
class TransferRecorder {
public:
    URLSessionDataDelegate delegate() {
        return {
            .onResponse =
                [s = state_](const HTTPResponse& r) {
                    std::lock_guard lock(s->mutex);
                    s->events.push_back("response " + std::to_string(r.statusCode));
                    s->response = r;
                    s->threads.push_back(std::this_thread::get_id());
                },
            .onData =
                [s = state_](std::string_view bytes) {
                    std::lock_guard lock(s->mutex);
                    s->events.push_back("data");
                    s->pieces.emplace_back(bytes);
                    s->threads.push_back(std::this_thread::get_id());
                    s->changed.notify_all();
                },
            .onComplete =
                [s = state_](std::exception_ptr error) {
                    std::lock_guard lock(s->mutex);
                    s->events.push_back("complete");
                    s->error = error;
                    ++s->completions;
                    s->threads.push_back(std::this_thread::get_id());
                    s->changed.notify_all();
                },
        };
    }

    bool waitForCompletion() {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, test::answerLimit,
                                        [&] { return state_->completions > 0; });
    }
    bool waitForData() {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, test::answerLimit,
                                        [&] { return !state_->pieces.empty(); });
    }

    std::string body() const {
        std::lock_guard lock(state_->mutex);
        std::string out;
        for (const auto& p : state_->pieces) out += p;
        return out;
    }
    std::size_t pieceCount() const {
        std::lock_guard lock(state_->mutex);
        return state_->pieces.size();
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(state_->mutex);
        return state_->events;
    }
    HTTPResponse response() const {
        std::lock_guard lock(state_->mutex);
        return state_->response;
    }
    int completions() const {
        std::lock_guard lock(state_->mutex);
        return state_->completions;
    }
    std::optional<Kind> errorKind() const {
        std::lock_guard lock(state_->mutex);
        if (auto e = test::errorAs<TransportError>(state_->error)) return e->kind();
        return std::nullopt;
    }
    bool failed() const {
        std::lock_guard lock(state_->mutex);
        return state_->error != nullptr;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(state_->mutex);
        return state_->threads;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> events;
        std::vector<std::string> pieces;
        HTTPResponse response;
        std::exception_ptr error;
        int completions = 0;
        std::vector<std::thread::id> threads;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

URLRequest request(const LoopbackServer& server, std::string path, std::string method = "GET",
                   double timeout = 30) {
    return {
        .url = server.baseUrl() + path, .method = std::move(method), .timeoutInterval = timeout};
}

class CurlURLSessionTest : public ::testing::Test {
protected:
    LoopbackServer server;
    std::shared_ptr<CurlURLSession> session = std::make_shared<CurlURLSession>();
};

TEST_F(CurlURLSessionTest, SendsMethodHeadersAndBodyAsGiven) {
    server.route("POST", "/echo", LoopbackServer::Reply::json(R"({"ok":true})", 201));
    server.route("DELETE", "/thing", LoopbackServer::Reply::json("{}"));

    URLRequest post = request(server, "/echo", "POST");
    post.setValue("application/json", "Content-Type");
    post.setValue("Bearer k", "Authorization");
    post.body = toBytes(R"({"model":"m"})");
    URLRequest remove = request(server, "/thing", "DELETE");

    TransferRecorder posted, removed;
    session->dataTask(post, posted.delegate())->resume();
    session->dataTask(remove, removed.delegate())->resume();
    ASSERT_TRUE(posted.waitForCompletion() && removed.waitForCompletion());

    EXPECT_EQ(posted.response().statusCode, 201);
    EXPECT_EQ(posted.body(), R"({"ok":true})");
    EXPECT_FALSE(posted.failed());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        if (r.path == "/echo") {
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.body, R"({"model":"m"})");
            EXPECT_EQ(r.header("content-type"), "application/json");
            EXPECT_EQ(r.header("authorization"), "Bearer k");
            EXPECT_FALSE(r.hasHeader("expect"));
        } else {
            EXPECT_EQ(r.method, "DELETE");
            EXPECT_EQ(r.body, "");
        }
    }
}

TEST_F(CurlURLSessionTest, HandsOverTheHeadThenEachDeliveryOnTheTransportThread) {
    server.route("GET", "/events", LoopbackServer::Reply::events({"one ", "two ", "three"}));
    TransferRecorder first, second;
    session->dataTask(request(server, "/events"), first.delegate())->resume();
    session->dataTask(request(server, "/events"), second.delegate())->resume();
    ASSERT_TRUE(first.waitForCompletion() && second.waitForCompletion());

    EXPECT_EQ(first.body(), "one two three");
    const auto events = first.events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "response 200");
    EXPECT_EQ(events.back(), "complete");
    EXPECT_GE(first.pieceCount(), 2u) << "pieces flushed apart arrive apart";
    EXPECT_EQ(first.completions(), 1);

    // One worker thread serves every transfer, and it is not the caller's.
    auto threads = first.threads();
    const auto more = second.threads();
    threads.insert(threads.end(), more.begin(), more.end());
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST_F(CurlURLSessionTest, CancelMidStreamClosesTheConnectionAndReportsCancelled) {
    auto reply = LoopbackServer::Reply::events({"data: first\n\n"});
    reply.stallAfterPieces = true;
    server.route("GET", "/stall", reply);
    TransferRecorder recorder;
    auto task = session->dataTask(request(server, "/stall"), recorder.delegate());
    task->resume();
    ASSERT_TRUE(recorder.waitForData());

    task->cancel();
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_EQ(recorder.errorKind(), Kind::cancelled);
    EXPECT_TRUE(task->isCancelled());
    EXPECT_TRUE(server.waitForDisconnect()) << "the server must see the client go";
    EXPECT_EQ(recorder.completions(), 1);
}

TEST_F(CurlURLSessionTest, CancelBeforeResumeSendsNothing) {
    server.route("GET", "/never", LoopbackServer::Reply::json("{}"));
    TransferRecorder recorder;
    auto task = session->dataTask(request(server, "/never"), recorder.delegate());
    task->cancel();
    task->resume();
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_EQ(recorder.errorKind(), Kind::cancelled);
    EXPECT_EQ(recorder.completions(), 1);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CurlURLSessionTest, AStallLongerThanTheIdleTimeOutFails) {
    auto reply = LoopbackServer::Reply::events({"data: first\n\n"});
    reply.stallAfterPieces = true;
    server.route("GET", "/stall", reply);
    TransferRecorder recorder;
    session->dataTask(request(server, "/stall", "GET", 0.3), recorder.delegate())->resume();
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_EQ(recorder.errorKind(), Kind::timedOut);
    EXPECT_EQ(recorder.body(), "data: first\n\n");
    EXPECT_TRUE(server.waitForDisconnect());
}

TEST_F(CurlURLSessionTest, AReplyThatKeepsFlowingOutlivesItsIdleTimeOut) {
    // 30 pieces about 15 ms apart: the whole reply takes longer than the
    // time-out, but no gap comes near it.
    std::vector<std::string> pieces(30, "data: x\n\n");
    server.route("GET", "/long", LoopbackServer::Reply::events(pieces));
    TransferRecorder recorder;
    const auto started = std::chrono::steady_clock::now();
    session->dataTask(request(server, "/long", "GET", 0.25), recorder.delegate())->resume();
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_FALSE(recorder.failed());
    EXPECT_EQ(recorder.body().size(), 30 * std::string("data: x\n\n").size());
    EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
}

TEST_F(CurlURLSessionTest, ARefusedConnectionCannotConnectToHost) {
    TransferRecorder recorder;
    URLRequest r{.url = "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/x",
                 .timeoutInterval = 10};
    session->dataTask(r, recorder.delegate())->resume();
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_EQ(recorder.errorKind(), Kind::cannotConnectToHost);
}

TEST_F(CurlURLSessionTest, DroppingTheTransportEndsItsTransfersAsCancelled) {
    auto reply = LoopbackServer::Reply::events({"data: first\n\n"});
    reply.stallAfterPieces = true;
    server.route("GET", "/stall", reply);
    TransferRecorder recorder;
    session->dataTask(request(server, "/stall"), recorder.delegate())->resume();
    ASSERT_TRUE(recorder.waitForData());
    session.reset();
    EXPECT_EQ(recorder.completions(), 1);
    EXPECT_EQ(recorder.errorKind(), Kind::cancelled);
}

TEST_F(CurlURLSessionTest, ACallbackThatThrowsEndsItsTransferWithItsError) {
    server.route("GET", "/events", LoopbackServer::Reply::events({"one", "two"}));
    std::promise<std::exception_ptr> ended;
    URLSessionDataDelegate delegate{
        .onResponse = {},
        .onData = [](std::string_view) { throw std::runtime_error("consumer failed"); },
        .onComplete = [&ended](std::exception_ptr error) { ended.set_value(error); },
    };
    session->dataTask(request(server, "/events"), delegate)->resume();
    auto future = ended.get_future();
    ASSERT_EQ(future.wait_for(test::answerLimit), std::future_status::ready);
    const auto error = test::errorAs<std::runtime_error>(future.get());
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "consumer failed");
}

TEST_F(CurlURLSessionTest, CollectsAWholeAnswerForASingleResult) {
    server.route("GET", "/pieces", LoopbackServer::Reply::events({"{\"a\":", "1}"}));
    server.route("GET", "/empty", LoopbackServer::Reply::json("", 204));
    std::promise<std::tuple<std::optional<Bytes>, std::optional<HTTPResponse>, std::exception_ptr>>
        pieces, empty;
    session
        ->dataTask(request(server, "/pieces"),
                   [&](auto body, auto response, auto error) {
                       pieces.set_value({body, response, error});
                   })
        ->resume();
    session
        ->dataTask(request(server, "/empty"),
                   [&](auto body, auto response, auto error) {
                       empty.set_value({body, response, error});
                   })
        ->resume();
    const auto [body, response, error] = pieces.get_future().get();
    EXPECT_EQ(body, toBytes(R"({"a":1})"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode, 200);
    EXPECT_EQ(error, nullptr);
    const auto [emptyBody, emptyResponse, emptyError] = empty.get_future().get();
    EXPECT_EQ(emptyBody, Bytes{}) << "a finished answer always has a body, maybe empty";
    EXPECT_EQ(emptyResponse->statusCode, 204);
}

TEST_F(CurlURLSessionTest, TheLastOwnerMayLetGoFromInsideACallback) {
    server.route("GET", "/one", LoopbackServer::Reply::json("{}"));
    std::promise<void> released;
    auto owner = std::make_shared<std::shared_ptr<CurlURLSession>>(std::move(session));
    (*owner)
        ->dataTask(request(server, "/one"),
                   [owner, &released](auto, auto, auto) {
                       owner->reset();  // the transport goes on its own thread
                       released.set_value();
                   })
        ->resume();
    auto done = released.get_future();
    ASSERT_EQ(done.wait_for(test::answerLimit), std::future_status::ready);
    EXPECT_EQ(*owner, nullptr);
}

TEST(CurlURLSessionTls, VerifiesThePeerAgainstTheTrustedAuthorities) {
    test::TestCertificate certificate;
    LoopbackServer server(certificate.tls());
    server.route("GET", "/hello", LoopbackServer::Reply::json(R"({"hello":1})"));
    ASSERT_TRUE(server.baseUrl().starts_with("https://"));

    TransferRecorder untrusted;
    auto systemStore = std::make_shared<CurlURLSession>();
    systemStore->dataTask(request(server, "/hello"), untrusted.delegate())->resume();
    ASSERT_TRUE(untrusted.waitForCompletion());
    EXPECT_EQ(untrusted.errorKind(), Kind::other) << "a self-signed peer is refused";

    TransferRecorder trusted;
    auto privateStore = std::make_shared<CurlURLSession>(
        CurlURLSession::Options{.caFile = certificate.certificateFile()});
    privateStore->dataTask(request(server, "/hello"), trusted.delegate())->resume();
    ASSERT_TRUE(trusted.waitForCompletion());
    EXPECT_FALSE(trusted.failed());
    EXPECT_EQ(trusted.body(), R"({"hello":1})");
}

TEST(TransportErrorKind, FollowsTheTransferLibrarysOutcome) {
    struct Case {
        CURLcode code;
        long osErrno;
        bool networkUp;
        Kind kind;
    };
    const Case cases[] = {
        {CURLE_OPERATION_TIMEDOUT, 0, true, Kind::timedOut},
        {CURLE_COULDNT_RESOLVE_HOST, 0, true, Kind::cannotFindHost},
        {CURLE_COULDNT_RESOLVE_HOST, 0, false, Kind::notConnectedToInternet},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, true, Kind::cannotConnectToHost},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, false, Kind::cannotConnectToHost},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, true, Kind::notConnectedToInternet},
        {CURLE_COULDNT_CONNECT, ETIMEDOUT, false, Kind::notConnectedToInternet},
        {CURLE_COULDNT_CONNECT, ETIMEDOUT, true, Kind::cannotConnectToHost},
        {CURLE_PEER_FAILED_VERIFICATION, 0, true, Kind::other},
        {CURLE_RECV_ERROR, 0, true, Kind::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(transportErrorKind(c.code, c.osErrno, c.networkUp), c.kind)
            << curl_easy_strerror(c.code) << " errno " << c.osErrno;
}

}  // namespace
}  // namespace morlane
