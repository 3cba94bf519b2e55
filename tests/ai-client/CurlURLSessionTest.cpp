/*
 * Runs the libcurl transport against real loopback servers and checks what its callers can rely
 * on: what is sent, the order and thread of callbacks, and how a transfer ends. In most tests a
 * route is set up first, a task is made and resumed, and a recorder collects the callbacks while
 * the test thread waits with a bound. Completion is the common thread: it arrives once, also after
 * a cancel, a time-out or the loss of the transport. Later tests cover parallel streams,
 * certificate checks and the mapping from curl codes to error kinds.
 */
#include <gtest/gtest.h>

#include <future>
#include <tuple>

#include "ClientTestSupport.h"
#include "TransferRecorder.h"
#include "ai-client/CurlErrors.h"
#include "ai-client/CurlURLSession.h"
#include "platform/TransportError.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificate.h"

namespace morlane {
namespace {

using test::LoopbackServer;
using TransportKind = TransportError::Kind;
using test::TransferRecorder;

// The default of 30 seconds is longer than the 20 seconds the tests wait for an answer, so a
// stalled reply does not time out by itself unless a test passes a shorter limit.
URLRequest request(const LoopbackServer& server, std::string path, std::string method = "GET",
                   double timeout = 30) {
    return {
        .url = server.baseUrl() + path, .method = std::move(method), .timeoutInterval = timeout};
}

class CurlURLSessionTest : public ::testing::Test {
protected:
    // Declared before the session, so it is destroyed after it: transfers still open are ended by
    // the transport while their server exists.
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
    // The task returned here is not kept, so a resumed transfer has to stay alive without its
    // handle until it completes.
    session->dataTask(post, posted.delegate())->resume();
    session->dataTask(remove, removed.delegate())->resume();
    ASSERT_TRUE(posted.waitForCompletion() && removed.waitForCompletion());

    EXPECT_EQ(posted.response().statusCode, 201);
    EXPECT_EQ(posted.body(), R"({"ok":true})");
    EXPECT_FALSE(posted.failed());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The two transfers run side by side and may reach the server in either order, so the requests
    // are told apart by path and not by index.
    for (const auto& r : requests) {
        if (r.path == "/echo") {
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.body, R"({"model":"m"})");
            EXPECT_EQ(r.header("content-type"), "application/json");
            EXPECT_EQ(r.header("authorization"), "Bearer k");
            // libcurl can add an Expect header to a POST of its own accord, which would make the
            // client wait for an interim answer before sending the body.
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
    // Three is the least a good transfer reports: the response, one delivery of data and the
    // completion.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "response 200");
    EXPECT_EQ(events.back(), "complete");
    // Two rather than three, since the network may join neighbouring pieces into one delivery; the
    // body check above holds however they are split.
    EXPECT_GE(first.pieceCount(), 2u) << "pieces flushed apart arrive apart";
    EXPECT_EQ(first.completions(), 1);

    // One worker thread serves every transfer, and it is not the caller's.
    auto threads = first.threads();
    // Both transfers' thread ids go into one list, so the loop proves a single shared thread and
    // not just one thread per transfer.
    const auto more = second.threads();
    threads.insert(threads.end(), more.begin(), more.end());
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST_F(CurlURLSessionTest, CancelMidStreamClosesTheConnectionAndReportsCancelled) {
    auto reply = LoopbackServer::Reply::events({"data: first\n\n"});
    // After its one piece the reply stays open, so within this test's waits the cancel is what
    // ends the transfer.
    reply.stallAfterPieces = true;
    server.route("GET", "/stall", reply);
    TransferRecorder recorder;
    auto task = session->dataTask(request(server, "/stall"), recorder.delegate());
    task->resume();
    // Without this wait the cancel could overtake the request, and the test would no longer cover
    // a stream that is under way.
    ASSERT_TRUE(recorder.waitForData());

    task->cancel();
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_EQ(recorder.errorKind(), TransportKind::cancelled);
    EXPECT_TRUE(task->isCancelled());
    EXPECT_TRUE(server.waitForDisconnect()) << "the server must see the client go";
    EXPECT_EQ(recorder.completions(), 1);
}

TEST_F(CurlURLSessionTest, CancelBeforeResumeSendsNothing) {
    server.route("GET", "/never", LoopbackServer::Reply::json("{}"));
    TransferRecorder recorder;
    auto task = session->dataTask(request(server, "/never"), recorder.delegate());
    task->cancel();
    // Resuming a cancelled task still has to report its end, or a caller waiting for completion
    // would hang; it must do so without contacting the server.
    task->resume();
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_EQ(recorder.errorKind(), TransportKind::cancelled);
    EXPECT_EQ(recorder.completions(), 1);
    EXPECT_TRUE(server.requests().empty());
}

// Idle time-outs in real time. The first piece has to come in before one
// runs out, and the idle time counts from the moment the transfer is set
// up: connecting and the server's first write are in it. Under the thread
// sanitizer on two loaded cores that took over 1.5 s, so the time-out is
// long enough for a busy machine's gaps and still short enough to wait out.
constexpr double idleTimeOut = 5;

TEST_F(CurlURLSessionTest, AStallLongerThanTheIdleTimeOutFails) {
    auto reply = LoopbackServer::Reply::events({"data: first\n\n"});
    reply.stallAfterPieces = true;
    server.route("GET", "/stall", reply);
    TransferRecorder recorder;
    session->dataTask(request(server, "/stall", "GET", idleTimeOut), recorder.delegate())->resume();
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_EQ(recorder.errorKind(), TransportKind::timedOut);
    // Data delivered before the time-out stays with the receiver; the failure comes in addition to
    // it and does not replace it.
    EXPECT_EQ(recorder.body(), "data: first\n\n");
    EXPECT_TRUE(server.waitForDisconnect());
}

TEST_F(CurlURLSessionTest, AReplyThatKeepsFlowingOutlivesItsIdleTimeOut) {
    // Pieces about 15 ms apart for longer than the time-out in all: no gap
    // comes near it.
    const std::chrono::duration<double> timeOut(idleTimeOut);
    // With a time-out of 5 s, 5 / 0.015 gives 333 after truncation, and 10 more make 343 pieces.
    // At 15 ms each that is about 5.1 s, just over the limit. Raising `idleTimeOut` lengthens the
    // reply with it.
    const auto count = static_cast<std::size_t>(timeOut / std::chrono::milliseconds(15)) + 10;
    std::vector<std::string> pieces(count, "data: x\n\n");
    server.route("GET", "/long", LoopbackServer::Reply::events(pieces));
    TransferRecorder recorder;
    const auto started = std::chrono::steady_clock::now();
    session->dataTask(request(server, "/long", "GET", idleTimeOut), recorder.delegate())->resume();
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_FALSE(recorder.failed());
    EXPECT_EQ(recorder.body().size(), count * std::string("data: x\n\n").size());
    // Guards the test itself: a reply that finished sooner would pass the other checks without
    // proving anything about the time-out.
    EXPECT_GT(std::chrono::steady_clock::now() - started, timeOut);
}

TEST_F(CurlURLSessionTest, ARefusedConnectionCannotConnectToHost) {
    TransferRecorder recorder;
    // The helper binds a port and closes it again, so the connection is refused at once instead of
    // running into the 10 s limit.
    URLRequest r{.url = "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/x",
                 .timeoutInterval = 10};
    session->dataTask(r, recorder.delegate())->resume();
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_EQ(recorder.errorKind(), TransportKind::cannotConnectToHost);
}

TEST_F(CurlURLSessionTest, DroppingTheTransportEndsItsTransfersAsCancelled) {
    auto reply = LoopbackServer::Reply::events({"data: first\n\n"});
    reply.stallAfterPieces = true;
    server.route("GET", "/stall", reply);
    TransferRecorder recorder;
    session->dataTask(request(server, "/stall"), recorder.delegate())->resume();
    ASSERT_TRUE(recorder.waitForData());
    // The fixture holds the only reference, so this destroys the transport. The checks below do
    // not wait, which means the destructor must have delivered the completion before it returns.
    session.reset();
    EXPECT_EQ(recorder.completions(), 1);
    EXPECT_EQ(recorder.errorKind(), TransportKind::cancelled);
}

TEST_F(CurlURLSessionTest, AResumeAfterTheTransportStoppedEndsOnAnotherThread) {
    // The caller may hold a lock its completion takes: the end never runs
    // inside resume(), even when nothing can run the transfer any more.
    server.route("GET", "/late", LoopbackServer::Reply::json("{}"));
    TransferRecorder recorder;
    auto task = session->dataTask(request(server, "/late"), recorder.delegate());
    // The task outlives its transport here, so it must not depend on the session still being there
    // when it is resumed.
    session.reset();
    task->resume();
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_EQ(recorder.errorKind(), TransportKind::cancelled);
    EXPECT_EQ(recorder.completions(), 1);
    // A single entry means the completion was the only callback; the next check shows that it did
    // not run on the thread that called resume().
    ASSERT_EQ(recorder.threads().size(), 1u);
    EXPECT_NE(recorder.threads().front(), std::this_thread::get_id());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CurlURLSessionTest, ACallbackThatThrowsEndsItsTransferWithItsError) {
    server.route("GET", "/events", LoopbackServer::Reply::events({"one", "two"}));
    std::promise<std::exception_ptr> ended;
    // The response callback is left empty, so the transport has to cope with an unset one. The
    // exception from the data callback must neither escape on the worker thread nor be turned into
    // a general transport error: completion receives the original.
    URLSessionDataDelegate delegate{
        .onResponse = {},
        .onData = [](std::string_view) { throw std::runtime_error("consumer failed"); },
        .onComplete = [&ended](std::exception_ptr error) { ended.set_value(std::move(error)); },
    };
    session->dataTask(request(server, "/events"), delegate)->resume();
    auto future = ended.get_future();
    ASSERT_EQ(future.wait_for(test::answerLimit), std::future_status::ready);
    const auto error = test::errorAs<std::runtime_error>(future.get());
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "consumer failed");
}

TEST_F(CurlURLSessionTest, CollectsAWholeAnswerForASingleResult) {
    // The JSON text is cut in the middle, so the expected body comes out right only if the pieces
    // are joined in order before the single callback runs.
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
    auto piecesAnswer = pieces.get_future();
    auto emptyAnswer = empty.get_future();
    ASSERT_EQ(piecesAnswer.wait_for(test::answerLimit), std::future_status::ready);
    ASSERT_EQ(emptyAnswer.wait_for(test::answerLimit), std::future_status::ready);
    const auto [body, response, error] = piecesAnswer.get();
    EXPECT_EQ(body, toBytes(R"({"a":1})"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode, 200);
    EXPECT_EQ(error, nullptr);
    const auto [emptyBody, emptyResponse, emptyError] = emptyAnswer.get();
    // The body is an optional: an empty Bytes value means the answer had no content, which differs
    // from nullopt, no body at all.
    EXPECT_EQ(emptyBody, Bytes{}) << "a finished answer always has a body, maybe empty";
    EXPECT_EQ(emptyResponse->statusCode, 204);
}

TEST_F(CurlURLSessionTest, TheLastOwnerMayLetGoFromInsideACallback) {
    server.route("GET", "/one", LoopbackServer::Reply::json("{}"));
    std::promise<void> released;
    // Moving out of the fixture leaves its member null, so the holder has the only reference to
    // the transport. The callback shares the holder, and its reset() therefore destroys the
    // transport from within one of the transport's own callbacks. A destructor that waited for the
    // current thread to finish would never return.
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
    // Read after the future is ready, and set_value() comes after the reset, so this sees the
    // cleared pointer without a data race.
    EXPECT_EQ(*owner, nullptr);
}

// Requests that hold their replies until `expected` of them are in at the
// same time, then answer "together"; one that waited in vain answers
// "alone". Transfers that queue behind one another never all meet.
class Rendezvous {
public:
    // The count is never set back, so an object serves one meeting: once `expected` is reached,
    // later arrivals are answered "together" straight away.
    explicit Rendezvous(std::size_t expected) : expected_(expected) {}

    LoopbackServer::Reply meet() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        // Waiting releases the mutex, which lets the other requests in. With 4 expected, three
        // wait here and the fourth finds the condition true at once and has already woken the
        // rest. Half the answer limit is 10 s, so a request left alone still answers before the
        // recorder gives up at 20 s, and the test fails on the body "alone" rather than on a bare
        // time-out.
        const bool met =
            changed_.wait_for(lock, test::answerLimit / 2, [&] { return arrived_ >= expected_; });
        return LoopbackServer::Reply::events({met ? "data: together\n\n" : "data: alone\n\n"});
    }

private:
    const std::size_t expected_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t arrived_ = 0;
};

TEST(CurlURLSessionConcurrency, StreamsToOneHostDoNotWaitForEachOther) {
    // Two tabs streaming from the user's own server at once, over plain http
    // (no multiplexing) and over TLS with an HTTP/1.1 server.
    test::TestCertificate certificate;
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        auto server = tls ? std::make_unique<LoopbackServer>(certificate.tls())
                          : std::make_unique<LoopbackServer>();
        constexpr std::size_t streams = 4;
        // A new one for each round, as the count from the http round would let every https request
        // through without meeting. The route's handler shares ownership of it.
        auto rendezvous = std::make_shared<Rendezvous>(streams);
        server->route("POST", "/stream", [rendezvous](const auto&) { return rendezvous->meet(); });
        auto session = std::make_shared<CurlURLSession>(
            CurlURLSession::Options{.caFile = tls ? certificate.certificateFile() : ""});

        std::vector<TransferRecorder> recorders(streams);
        // All streams are started before the first is waited for; waiting inside this loop would
        // hold the first request back until its meeting ran out of time.
        for (auto& recorder : recorders) {
            URLRequest post = request(*server, "/stream", "POST");
            post.body = toBytes(R"({"stream":true})");
            session->dataTask(post, recorder.delegate())->resume();
        }
        for (auto& recorder : recorders) {
            ASSERT_TRUE(recorder.waitForCompletion());
            EXPECT_FALSE(recorder.failed());
            EXPECT_EQ(recorder.body(), "data: together\n\n");
        }
    }
}

TEST(CurlURLSessionTls, VerifiesThePeerAgainstTheTrustedAuthorities) {
    test::TestCertificate certificate;
    LoopbackServer server(certificate.tls());
    server.route("GET", "/hello", LoopbackServer::Reply::json(R"({"hello":1})"));
    // Makes sure the server really speaks TLS; over plain http both transfers would succeed and no
    // certificate would be checked.
    ASSERT_TRUE(server.baseUrl().starts_with("https://"));

    TransferRecorder untrusted;
    // Default options name no private authority file, so the server's self-signed certificate has
    // nothing to vouch for it.
    auto systemStore = std::make_shared<CurlURLSession>();
    systemStore->dataTask(request(server, "/hello"), untrusted.delegate())->resume();
    ASSERT_TRUE(untrusted.waitForCompletion());
    EXPECT_EQ(untrusted.errorKind(), TransportKind::other) << "a self-signed peer is refused";

    TransferRecorder trusted;
    // Trust is fixed when a session is made, so accepting the same server takes a second session
    // and not a changed setting on the first.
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
        TransportKind kind;
    };
    // The error number outweighs the network flag where it is conclusive. ECONNREFUSED stays a
    // host problem even with the network reported down, and ENETUNREACH means no connection even
    // with it reported up. ETIMEDOUT settles nothing, so there the flag decides, as it does for a
    // failed name lookup.
    const Case cases[] = {
        {CURLE_OPERATION_TIMEDOUT, 0, true, TransportKind::timedOut},
        {CURLE_COULDNT_RESOLVE_HOST, 0, true, TransportKind::cannotFindHost},
        {CURLE_COULDNT_RESOLVE_HOST, 0, false, TransportKind::notConnectedToInternet},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, true, TransportKind::cannotConnectToHost},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, false, TransportKind::cannotConnectToHost},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, true, TransportKind::notConnectedToInternet},
        {CURLE_COULDNT_CONNECT, ETIMEDOUT, false, TransportKind::notConnectedToInternet},
        {CURLE_COULDNT_CONNECT, ETIMEDOUT, true, TransportKind::cannotConnectToHost},
        {CURLE_PEER_FAILED_VERIFICATION, 0, true, TransportKind::other},
        {CURLE_RECV_ERROR, 0, true, TransportKind::other},
    };
    // The rows have no names, so the curl text and error number are printed to show which one
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(transportErrorKind(c.code, c.osErrno, c.networkUp), c.kind)
            << curl_easy_strerror(c.code) << " errno " << c.osErrno;
}

}  // namespace
}  // namespace morlane
