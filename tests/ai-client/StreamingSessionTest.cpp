/*
 * These tests drive a streaming session that turns the bytes of an event stream into decoded
 * chunks, processing errors and one completion. Most feed the session by hand, calling its
 * response, delivery and completion handlers in the order a transfer would, with no transport
 * behind it. Reports are flattened into short strings so that a whole run can be compared as one
 * list. One test instead runs a real transfer against a loopback server to reach the size limit.
 * The last two cover cancelling from inside a callback and the release of callbacks at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "ClientTestSupport.h"
#include "ai-client/CurlURLSession.h"
#include "ai-client/HTTPStatusError.h"
#include "ai-client/StreamingSession.h"
#include "ai-records/ChatStreamResult.h"
#include "platform/TransportError.h"
#include "tests/support/LoopbackServer.h"

namespace morlane {
namespace {

using test::chunk;
using test::errorAs;

// Maps an error to a short label by trying one type after another; a null pointer means success
// and gives "ok". The service's own error keeps its message and a status error its number, so
// "api:Rate limit" and "status:502" can be told apart in the expected lists.
std::string describeFailure(std::exception_ptr error) {
    if (!error) return "ok";
    if (auto e = errorAs<APIErrorResponse>(error)) return "api:" + e->error.message;
    if (auto e = errorAs<StreamingError>(error)) {
        switch (e->errorCase()) {
            case StreamingError::Case::unknownContent:
                return "unknownContent";
            case StreamingError::Case::emptyContent:
                return "empty";
            case StreamingError::Case::eventTooLong:
                return "eventTooLong";
        }
    }
    if (auto e = errorAs<HTTPStatusError>(error))
        return "status:" + std::to_string(e->statusCode());
    if (errorAs<DecodingError>(error)) return "decoding";
    // Only a cancelled transfer has a label of its own; other transport errors fall through to
    // "other".
    if (auto e = errorAs<TransportError>(error); e && e->kind() == TransportError::Kind::cancelled)
        return "cancelled";
    return "other";
}

// Runs a body through a session's rules, cut into the given deliveries, and
// lists what it reported: "chunk:<content>", "error:<kind>", "end:<kind>".
std::vector<std::string> run(int status, const std::vector<std::string_view>& deliveries) {
    // The empty request and null transport suffice because perform is not called here: the
    // handlers below are fed directly.
    auto session = StreamingSession<ChatStreamResult>::make({}, nullptr);
    std::vector<std::string> out;
    session->onReceiveContent = [&](auto&, ChatStreamResult r) {
        // A chunk without content shows as "-", which keeps it distinct from a chunk with empty
        // content.
        out.push_back("chunk:" + r.choices.at(0).delta.content.value_or("-"));
    };
    session->onProcessingError = [&](auto&, std::exception_ptr e) {
        out.push_back("error:" + describeFailure(e));
    };
    session->onComplete = [&](auto&, std::exception_ptr e) {
        out.push_back("end:" + describeFailure(e));
    };
    // The status has to be known before the end, since an error status with nothing reported
    // becomes the completion's error.
    session->handleResponse({.statusCode = status, .headers = {}});
    for (auto d : deliveries) session->handleDelivery(d);
    // A null error means the transfer itself went well. Completion also flushes an event still
    // waiting for its blank line, so "chunk:tail" is reported from here.
    session->handleCompletion(nullptr);
    return out;
}

// The same reports whether the body comes whole, cut anywhere in two, or
// byte by byte (mid-line, mid-character, between CR and LF).
void expectForAnySplit(int status, const std::string& body,
                       const std::vector<std::string>& expected) {
    EXPECT_EQ(run(status, {body}), expected) << "whole: " << body;
    // The cut runs from 1 to size - 1, so both pieces hold at least one byte. The assertion stops
    // at the first bad cut rather than printing one failure for each position.
    for (std::size_t cut = 1; cut < body.size(); ++cut) {
        const std::string_view b = body;
        ASSERT_EQ(run(status, {b.substr(0, cut), b.substr(cut)}), expected)
            << "cut at " << cut << ": " << body;
    }
    // The pieces are views into body, which outlives the run.
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < body.size(); ++i)
        bytes.push_back(std::string_view(body).substr(i, 1));
    EXPECT_EQ(run(status, bytes), expected) << "byte by byte: " << body;
}

TEST(StreamingSession, ReportsEachEventWhereverTheBodyIsCut) {
    const std::string errorObject =
        R"({"error":{"message":"Rate limit","type":"requests","param":null}})";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::vector<std::string> reports;
    };
    // The status matters only when the body gave no report. A 429 with a bare error object ends
    // with "ok" because the error was already reported, while a 502 with an HTML page reports
    // nothing and so ends with "status:502". A faulty event does not stop the stream: after
    // "error:decoding" or "error:unknownContent" the next chunk still arrives. The "[DONE]" marker
    // is skipped and does not end the stream either.
    const Case cases[] = {
        {"chunks, then the marker",
         200,
         "data: " + chunk("Hi") + "\n\ndata: " + chunk("你好 😀") + "\n\ndata: [DONE]\n\n",
         {"chunk:Hi", "chunk:你好 😀", "end:ok"}},
        {"CRLF line ends and comment lines",
         200,
         ": OPENROUTER PROCESSING\r\n\r\ndata: " + chunk("a") +
             "\r\n\r\n: keep-alive\r\ndata: " + chunk("b") + "\r\n\r\n",
         {"chunk:a", "chunk:b", "end:ok"}},
        {"CR line ends, no space after the colon",
         200,
         "data:" + chunk("a") + "\r\r",
         {"chunk:a", "end:ok"}},
        {"\"data:\" inside a string stays",
         200,
         "data: " + chunk("see data: here") + "\n\n",
         {"chunk:see data: here", "end:ok"}},
        {"an object on two data lines",
         200,
         "data: {\"model\":\"m\",\ndata: "
         "\"choices\":[{\"index\":0,\"delta\":{\"content\":\"x\"}}]}\n\n",
         {"chunk:x", "end:ok"}},
        {"the last event without its blank line",
         200,
         "data: " + chunk("tail"),
         {"chunk:tail", "end:ok"}},
        {"the marker does not end the stream",
         200,
         "data: [DONE]\n\ndata: " + chunk("after") + "\n\n",
         {"chunk:after", "end:ok"}},
        {"the service's error object in an event",
         200,
         "data: " + errorObject + "\n\n",
         {"error:api:Rate limit", "end:ok"}},
        {"a bare error object with an error status",
         429,
         errorObject,
         {"error:api:Rate limit", "end:ok"}},
        {"an object that is neither",
         200,
         "data: {\"unexpected\":true}\n\ndata: " + chunk("on") + "\n\n",
         {"error:decoding", "chunk:on", "end:ok"}},
        {"arrays, numbers and half objects are dropped",
         200,
         "data: [1,2]\n\ndata: 42\n\ndata: {\"model\":\n\ndata: \"text\"\n\n",
         {"end:ok"}},
        {"invalid UTF-8 fails that event only",
         200,
         "data: {\"x\":\"\xC3\x28\"}\n\ndata: " + chunk("next") + "\n\n",
         {"error:unknownContent", "chunk:next", "end:ok"}},
        {"white space only", 200, "data:   \n\n\n\n", {"end:ok"}},
        {"an error status with a page that says nothing readable",
         502,
         "<html>Bad gateway</html>",
         {"end:status:502"}},
        {"an error status whose events were reported",
         500,
         "data: " + errorObject + "\n\n",
         {"error:api:Rate limit", "end:ok"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row is run whole, at every cut and byte by byte, so a new row should stay short:
        // the work grows with the square of the body's length.
        expectForAnySplit(c.status, c.body, c.reports);
    }
}

TEST(StreamingSession, AServerThatNeverEndsALineIsStoppedWithItsOwnError) {
    // The transport's own limit, end to end. Over plain http, so the bytes
    // past the limit cost no encryption: after one proper chunk, bytes
    // without a line break for as long as they are read.
    test::LoopbackServer server;
    // The first piece completes one event and opens a second data line. The other is 1 MiB of "x"
    // with no line break, so that second line never ends.
    auto reply = test::LoopbackServer::Reply::events(
        {"data: " + chunk("a") + "\n\ndata: ", std::string(1024 * 1024, 'x')});
    // The 1 MiB piece is sent again and again, so the body has no end of its own and only the
    // session can stop the transfer.
    reply.repeatLastPiece = true;
    server.route("POST", "/stream", reply);
    auto session = StreamingSession<ChatStreamResult>::make(
        {.url = server.baseUrl() + "/stream", .method = "POST", .body = toBytes("{}")},
        std::make_shared<CurlURLSession>());
    // Shared with the callbacks, which may outlive a failed test.
    struct Seen {
        // Atomic because the transfer may call back on another thread while the test thread reads
        // the counts.
        std::atomic<int> chunks = 0;
        std::atomic<int> processingErrors = 0;
        std::promise<std::exception_ptr> ended;
    };
    auto seen = std::make_shared<Seen>();
    session->onReceiveContent = [seen](auto&, ChatStreamResult) { ++seen->chunks; };
    session->onProcessingError = [seen](auto&, std::exception_ptr) { ++seen->processingErrors; };
    session->onComplete = [seen](auto&, std::exception_ptr e) {
        // A promise takes one value only, and a second set_value would throw, so this relies on
        // onComplete being called once.
        seen->ended.set_value(std::move(e));
    };
    // Taken before the transfer starts; the test thread then waits on this future alone.
    auto end = seen->ended.get_future();
    session->perform();

    // More than 16 MB pass through the transport first: a generous bound.
    if (end.wait_for(3 * test::answerLimit) != std::future_status::ready) {
        // Cancelled before failing, since the server would otherwise go on sending after the test
        // has given up.
        session->cancel();
        FAIL() << "the stream read on past the limit";
    }
    EXPECT_EQ(describeFailure(end.get()), "eventTooLong");
    // The chunk that came before the endless line is still delivered, and the limit is reported
    // through completion alone.
    EXPECT_EQ(seen->chunks, 1);
    EXPECT_EQ(seen->processingErrors, 0) << "not an unreadable event: the stream itself failed";
    const StreamingError error = StreamingError::eventTooLong();
    // The two errors must differ in their text as well as in their case, so that a reader of the
    // message can tell them apart.
    EXPECT_STRNE(error.what(), StreamingError::unknownContent().what());
    EXPECT_TRUE(server.waitForDisconnect()) << "the transfer must stop, not read on";
}

TEST(StreamingSession, AnEmptyAnswerEndsQuietly) {
    // No delivery at all with a good status is neither a processing error nor a failed completion.
    EXPECT_EQ(run(200, {}), std::vector<std::string>{"end:ok"});
}

TEST(StreamingSession, ReportsNoChunkOnceCancelled) {
    auto session = StreamingSession<ChatStreamResult>::make({}, nullptr);
    std::vector<std::string> out;
    // The callback gets the session itself, so it can cancel without capturing it.
    session->onReceiveContent = [&](auto& s, ChatStreamResult r) {
        out.push_back(*r.choices.at(0).delta.content);
        s.cancel();  // the engine's stop, from inside a chunk callback
    };
    session->onComplete = [&](auto&, std::exception_ptr e) {
        out.push_back("end:" + describeFailure(e));
    };
    // Both events come in one delivery, so cancelling in the callback for "1" has to stop the loop
    // before "2", which is already in hand. The delivery after it must be ignored as well.
    session->handleDelivery("data: " + chunk("1") + "\n\ndata: " + chunk("2") + "\n\n");
    session->handleDelivery("data: " + chunk("3") + "\n\n");
    // Cancelling silences chunks but not the completion, which still passes on the transport's
    // cancelled error.
    session->handleCompletion(
        std::make_exception_ptr(TransportError(TransportError::Kind::cancelled)));
    EXPECT_EQ(out, (std::vector<std::string>{"1", "end:cancelled"}));
}

TEST(StreamingSession, CompletesOnceAndLetsItsCallbacksGo) {
    auto session = StreamingSession<ChatStreamResult>::make({}, nullptr);
    // The use count shows whether the callback still exists: it is 2 while the lambda holds its
    // copy and falls back to 1 once the session drops the lambda. The session is still alive at
    // the check, so its destructor cannot be what lowered the count.
    auto held = std::make_shared<int>(0);
    int completions = 0;
    session->onReceiveContent = [held](auto&, ChatStreamResult) {};
    session->onComplete = [&completions](auto&, std::exception_ptr) { ++completions; };
    session->handleCompletion(nullptr);
    // A second completion must do nothing, so the counter stays at 1.
    session->handleCompletion(nullptr);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(held.use_count(), 1) << "callbacks are released at the end";
}

}  // namespace
}  // namespace morlane
