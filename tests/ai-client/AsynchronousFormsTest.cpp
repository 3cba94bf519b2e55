/*
 * Exercises the client operations that return a Pending or a Stream in place of taking a callback.
 * Most tests route a canned reply on the loopback server, call a form on a client and then wait
 * for the value, the thrown error or the stream's chunks. ManualScheduler plays the main thread:
 * continuations and stream callbacks queue up as posts and run when the test calls runPending, so
 * a test can look at the state before and after. A client with deliberately bad callback forms
 * covers a completion that is dropped and one that is called twice.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ClientTestSupport.h"
#include "ai-client/OpenAI.h"
#include "platform/TransportError.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

using test::chunk;
using test::event;
using test::helloQuery;
using test::LoopbackServer;
using test::ManualScheduler;

// The text must survive decoding and encoding unchanged, because the table test below compares the
// re-encoded record with it. A field that the encoder added or left out would fail the comparison.
constexpr const char* completedRunJSON =
    R"({"id":"run_1","object":"thread.run","created_at":3,"thread_id":"thread_1","assistant_id":"asst_1","status":"completed","model":"gpt-4","instructions":"","tools":[],"file_ids":[]})";

// Everything a stream hands out when pulled to its end: the chunks' texts,
// then "end" or "error: <kind>".
std::vector<std::string> drain(Stream<ChatStreamResult>& stream) {
    // Texts seen before a failure stay in the list, since the error is appended and replaces
    // nothing: three good chunks and a bad one give 1, 2, 3, "error: decoding".
    std::vector<std::string> seen;
    try {
        // An empty result is the ordinary end of the stream and leaves the loop; a failure is
        // thrown out of the same call and lands in a handler below.
        while (auto chunk = test::nextWithin(stream))
            seen.push_back(*chunk->choices.at(0).delta.content);
        seen.push_back("end");
    } catch (const APIErrorResponse& e) {
        seen.push_back("error: api " + e.localizedDescription());
    } catch (const DecodingError&) {
        seen.push_back("error: decoding");
    } catch (const TransportError& e) {
        // Cancellation is told apart from other transport failures, so a row that expects
        // "transport other" also shows that the client did not cancel the request itself.
        seen.push_back(std::string("error: transport ") +
                       (e.kind() == TransportError::Kind::cancelled ? "cancelled" : "other"));
    } catch (const APIError& e) {
        seen.push_back("error: address " + e.message);
    }
    return seen;
}

// The server member and the client() factory used by the tests come from OpenAILoopback.
class AsynchronousFormsTest : public ::testing::Test, protected test::OpenAILoopback {};

TEST_F(AsynchronousFormsTest, EachFormCallsTheOperationOfItsOwnSlot) {
    // Forms that are easy to wire to a neighbour: same arguments, same path,
    // or the same result type.
    struct Case {
        const char* label;
        const char* method;
        std::string path;
        std::string reply;
        // Waits for its own Pending before it returns, so the request is over once the call is. It
        // takes the base type, so the forms are reached through the interface.
        std::function<std::string(OpenAIProtocol&)> call;  // the decoded record as JSON
    };
    const std::string assistantFile =
        R"({"id":"file-1","object":"assistant.file","created_at":2,"assistant_id":"asst_1"})";
    const std::string deleted =
        R"({"id":"file-1","object":"assistant.file.deleted","deleted":true})";
    const std::vector<Case> cases = {
        {"retrieveAssistantFile(assistantId:assistantFileId:)", "GET",
         "/v1/assistants/asst_1/files/file-1", assistantFile,
         [](OpenAIProtocol& c) {
             return encodeJSON(test::settled(c.retrieveAssistantFile("asst_1", "file-1")));
         }},
        {"deleteAssistantFile(assistantId:fileId:)", "DELETE", "/v1/assistants/asst_1/files/file-1",
         deleted,
         [](OpenAIProtocol& c) {
             return encodeJSON(test::settled(c.deleteAssistantFile("asst_1", "file-1")));
         }},
        {"createAssistantFile(assistantId:assistantFileId:)", "POST", "/v1/assistants/asst_1/files",
         assistantFile,
         [](OpenAIProtocol& c) {
             return encodeJSON(
                 test::settled(c.createAssistantFile("asst_1", {.fileId = "file-1"})));
         }},
        {"cancelThreadRun(threadId:runId:)", "POST", "/v1/threads/thread_1/runs/run_1/cancel",
         completedRunJSON,
         [](OpenAIProtocol& c) {
             return encodeJSON(test::settled(c.cancelThreadRun("thread_1", "run_1")));
         }},
        {"retrieveThreadRun(threadId:runId:)", "GET", "/v1/threads/thread_1/runs/run_1",
         completedRunJSON,
         [](OpenAIProtocol& c) {
             return encodeJSON(test::settled(c.retrieveThreadRun("thread_1", "run_1")));
         }},
        {"createThreadRun(threadId:create:)", "POST", "/v1/threads/thread_1/runs", completedRunJSON,
         [](OpenAIProtocol& c) {
             return encodeJSON(
                 test::settled(c.createThreadRun("thread_1", {.assistantId = "asst_1"})));
         }},
        {"threadMessages(query:threadId:)", "GET", "/v1/threads/thread_1/messages",
         R"({"data":[],"first_id":"","last_id":"","has_more":true})",
         [](OpenAIProtocol& c) {
             return encodeJSON(test::settled(c.threadMessages({.limit = 1}, "thread_1")));
         }},
        {"retrieveFileContent(fileId:)", "GET", "/v1/files/file-1/content", R"({"raw":true})",
         [](OpenAIProtocol& c) { return test::settled(c.retrieveFileContent("file-1")); }},
        {"retrieveFileContentData(fileId:)", "GET", "/v1/files/file-1/content", R"({"raw":true})",
         [](OpenAIProtocol& c) {
             // Sends the same request and gets the same reply as the row above. What differs is
             // the result type: bytes here, which toString turns into text for the comparison.
             return toString(test::settled(c.retrieveFileContentData("file-1")));
         }},
        {"models()", "GET", "/v1/models", R"({"data":[],"object":"list"})",
         [](OpenAIProtocol& c) { return encodeJSON(test::settled(c.models())); }},
    };
    auto openai = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server.route(c.method, c.path, LoopbackServer::Reply::json(c.reply));
        // Both sides are parsed first, so key order and spacing do not matter, only the fields and
        // their values.
        EXPECT_EQ(nlohmann::json::parse(c.call(*openai)), nlohmann::json::parse(c.reply));
        // The call has waited for its answer, so the last recorded request belongs to this row.
        // Retrieving and deleting an assistant file share a path, and here it is the method that
        // shows which of them was sent.
        const auto sent = server.requests().back();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.path, c.path);
    }
}

TEST_F(AsynchronousFormsTest, AnAwaitedFailureIsThrown) {
    server.route("GET", "/v1/threads/thread_1/runs/run_1",
                 LoopbackServer::Reply::json(R"({"error":{"message":"No run"}})", 404));
    auto openai = client();
    Pending<RunResult> pending = openai->retrieveThreadRun("thread_1", "run_1");
    try {
        // Waits for the answer and rethrows the failure it holds; getting past this line means
        // that the 404 was taken for a success.
        test::settled(pending);
        ADD_FAILURE() << "no error";
    } catch (const APIErrorResponse& e) {
        EXPECT_EQ(e.localizedDescription(), "No run");
    }
    // The Pending is still usable after its error has been thrown, and it names the form it came
    // from.
    EXPECT_EQ(pending.label(), "retrieveThreadRun(threadId:runId:)");

    // An address that cannot be formed: ready when the form returns.
    Pending<RunResult> bad = client("bad host")->retrieveThreadRun("thread_1", "run_1");
    // Asked before any wait, because settled would also accept an error that came later. The
    // client handle was a temporary and is gone by now, so the Pending has to carry the error on
    // its own.
    EXPECT_TRUE(bad.isReady());
    EXPECT_THROW(test::settled(bad), APIError);
}

TEST_F(AsynchronousFormsTest, TheContinuationRunsOnTheScheduler) {
    server.route("GET", "/v1/threads/thread_1/runs/run_1",
                 LoopbackServer::Reply::json(completedRunJSON));
    ManualScheduler scheduler;
    auto openai = client();
    // Needs no lock: the continuations that write to it run inside runPending, on this thread.
    std::vector<std::string> seen;
    auto record = [&](Result<RunResult> result) {
        EXPECT_TRUE(scheduler.isMainThread());
        seen.push_back(result.isSuccess() ? result.value().id : "error");
    };
    {
        // Attached before the answer; the Pending itself is dropped at once,
        // which stops nothing.
        openai->retrieveThreadRun("thread_1", "run_1").then(scheduler, record);
    }
    Pending<RunResult> later = openai->retrieveThreadRun("thread_1", "run_1");
    // The answer has to be in before then is called below, or this would only repeat the first
    // case.
    ASSERT_TRUE(later.waitFor(test::answerLimit));
    later.then(scheduler, record);  // attached after the answer
    ASSERT_TRUE(server.waitForRequests(2));

    // Nothing runs until the main thread gets to it.
    ASSERT_TRUE(test::eventually([&] { return scheduler.pendingPosts() >= 2; }));
    // Both posts are queued by now, so an empty list shows that the answers were not delivered on
    // the thread that received them, nor directly from then.
    EXPECT_TRUE(seen.empty());
    scheduler.runPending();
    EXPECT_EQ(seen, (std::vector<std::string>{"run_1", "run_1"}));
    // The place stays taken even though the first continuation has already run.
    EXPECT_THROW(later.then(scheduler, record), std::logic_error) << "one continuation each";
}

// A client whose callback forms misbehave: one drops its completion unanswered,
// one answers twice.
class MisbehavingClient final : public OpenAIProtocol {
public:
    // The operations the test calls are overridden here and send nothing, so the base can do with
    // a null pointer.
    MisbehavingClient() : OpenAIProtocol(nullptr) {}
    using OpenAIProtocol::cancelThreadRun;
    using OpenAIProtocol::retrieveThreadRun;
    // An override hides the base's other overloads of the same name. The using lines above bring
    // them back, and without them the test could not call the two-argument forms on this type.
    RequestTask retrieveThreadRun(const std::string&, const std::string&,
                                  Completion<RunResult>) override {
        // The unnamed completion is destroyed when the call ends, without having been called. That
        // loss is the only sign the awaiting form gets.
        return {};
    }
    RequestTask cancelThreadRun(const std::string&, const std::string&,
                                Completion<RunResult> completion) override {
        // Both answers come before this function returns, so the first is there before the caller
        // can hold a Pending, and the second meets one that is already settled.
        completion(Result<RunResult>::success({.id = "first"}));
        completion(Result<RunResult>::success({.id = "second"}));
        return {};
    }
    std::string buildURL(std::string_view, const std::vector<URLQueryItem>&) const override {
        return {};
    }

protected:
    AISource requestSource() const override { return AISource::openai({}); }
    ResponseReader responseReader() const override { return ResponseReader::openai; }
};

TEST(AsynchronousForms, AnUnansweredOperationFailsInsteadOfWaitingForever) {
    MisbehavingClient client;
    try {
        test::settled(client.retrieveThreadRun("t", "r"));
        ADD_FAILURE() << "no error";
    } catch (const AbandonedRequestError& e) {
        // The label is that of the two-argument form in the base; this client supplies no name of
        // its own.
        EXPECT_EQ(e.label(), "retrieveThreadRun(threadId:runId:)");
        EXPECT_STREQ(e.what(), "retrieveThreadRun(threadId:runId:) ended without an answer");
    }
    EXPECT_EQ(test::settled(client.cancelThreadRun("t", "r")).id, "first")
        << "the first answer counts";
}

TEST_F(AsynchronousFormsTest, AStreamHandsOutItsChunksThenEnds) {
    struct Case {
        const char* name;
        LoopbackServer::Reply reply;
        std::vector<std::string> expected;
    };
    // The second event never gets its blank line.
    auto dying = LoopbackServer::Reply::events({event(chunk("a")), "data: " + chunk("b")});
    // A blank line ends a server-sent event. The connection closes while "b" is still incomplete,
    // so "b" must not be handed out, and the row expects "a" followed by a transport error.
    dying.closeAfterPieces = true;
    // In the decoding row a good chunk, "4", follows the event that cannot be decoded. It is
    // missing from the expected list because the first failure ends the stream, whatever arrives
    // after it.
    const Case cases[] = {
        {"chunks then the end",
         LoopbackServer::Reply::events({event(chunk("Hel")), event(chunk("lo")), event("[DONE]")}),
         {"Hel", "lo", "end"}},
        {"no chunk at all", LoopbackServer::Reply::events({event("[DONE]")}), {"end"}},
        {"a failure after three chunks ends it there",
         LoopbackServer::Reply::events({event(chunk("1")), event(chunk("2")), event(chunk("3")),
                                        event(R"({"not":"a chunk"})"), event(chunk("4"))}),
         {"1", "2", "3", "error: decoding"}},
        {"the service's error object",
         LoopbackServer::Reply::json(R"({"error":{"message":"Rate limit reached"}})", 429),
         {"error: api Rate limit reached"}},
        {"a server that dies mid-reply", dying, {"a", "error: transport other"}},
    };
    auto openai = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the place of the previous row's reply, as method and path are the same in each
        // row.
        server.route("POST", "/v1/chat/completions", c.reply);
        Stream<ChatStreamResult> stream = openai->chatsStream(helloQuery());
        EXPECT_EQ(drain(stream), c.expected);
        // This holds after a failure too: the error is thrown once, and a further pull comes back
        // empty instead of throwing it again.
        EXPECT_FALSE(test::nextWithin(stream)) << "ended for good";
    }
}

TEST_F(AsynchronousFormsTest, AReaderThatComesLateStillGetsEverything) {
    server.route("POST", "/v1/chat/completions",
                 LoopbackServer::Reply::events({event(chunk("a")), event(chunk("b"))}));
    auto openai = client();
    Stream<ChatStreamResult> stream = openai->chatsStream(helloQuery());
    ASSERT_TRUE(server.waitForRequests(1)) << "sent when the form is called";
    // An empty session list is the sign that the whole reply is in. Nobody has pulled yet, so the
    // chunks read below must have been kept by the stream.
    ASSERT_TRUE(test::eventually([&] { return openai->streamingSessions().empty(); }))
        << "the reply is over before reading";
    EXPECT_EQ(drain(stream), (std::vector<std::string>{"a", "b", "end"}));
}

TEST_F(AsynchronousFormsTest, AStreamWhoseAddressCannotBeFormedEndsWithThatError) {
    // The form does not throw. The error waits in the stream for the first pull, by which time the
    // temporary client handle is gone.
    Stream<ChatStreamResult> stream = client("bad host")->chatsStream(helloQuery());
    EXPECT_EQ(
        drain(stream),
        (std::vector<std::string>{
            "error: address Bad URL: Scheme:https  Host:bad host Path:/v1/chat/completions"}));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AsynchronousFormsTest, DroppingAStreamStopsItsRequest) {
    auto reply = LoopbackServer::Reply::events({event(chunk("a"))});
    // Holds the connection open after its one chunk. The reply never ends by itself, so a
    // disconnect can be put down to the dropped stream.
    reply.stallAfterPieces = true;
    server.route("POST", "/v1/chat/completions", reply);
    auto openai = client();
    {
        Stream<ChatStreamResult> stream = openai->chatsStream(helloQuery());
        // Reading the chunk first makes sure that the request is under way when the scope ends and
        // destroys the stream.
        ASSERT_EQ(*test::nextWithin(stream)->choices.at(0).delta.content, "a");
    }
    EXPECT_TRUE(server.waitForDisconnect()) << "the server sees the connection close";
    // The client clears its session list in its own time after the drop, hence the wait.
    EXPECT_TRUE(test::eventually([&] { return openai->streamingSessions().empty(); }));
}

TEST_F(AsynchronousFormsTest, AStreamCanBeReadOnTheScheduler) {
    auto reply = LoopbackServer::Reply::events({event(chunk("a")), event(chunk("b"))});
    server.route("POST", "/v1/chat/completions", reply);
    ManualScheduler scheduler;
    auto openai = client();
    std::vector<std::string> seen;
    // Has to stay alive until the end has been delivered, since dropping a stream stops its
    // deliveries, as the next test shows.
    Stream<ChatStreamResult> stream = openai->chatsStream(helloQuery());
    stream.forEach(
        scheduler,
        [&](ChatStreamResult chunk) {
            EXPECT_TRUE(scheduler.isMainThread());
            seen.push_back(*chunk.choices.at(0).delta.content);
        },
        [&](std::exception_ptr error) { seen.push_back(error ? "error" : "end"); });
    // One delivery at a time waits for the main thread and takes all that
    // has come by then, so the chunks and the end may take one post or more.
    ASSERT_TRUE(test::eventually([&] { return scheduler.pendingPosts() > 0; }));
    EXPECT_TRUE(seen.empty()) << "nothing before the main thread runs";
    // Runs the posts again on each try, because later chunks may need a post of their own. An
    // "error" as last entry would never satisfy the condition, so the wait would run out and fail
    // the test.
    ASSERT_TRUE(test::eventually([&] {
        scheduler.runPending();
        return !seen.empty() && seen.back() == "end";
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "end"}));
}

TEST_F(AsynchronousFormsTest, ADroppedStreamDeliversNothingMoreOnTheScheduler) {
    auto reply = LoopbackServer::Reply::events({event(chunk("a"))});
    reply.stallAfterPieces = true;
    server.route("POST", "/v1/chat/completions", reply);
    ManualScheduler scheduler;
    auto openai = client();
    // Counts calls of both callbacks, so a late end or error would show up just as a late chunk
    // would.
    int calls = 0;
    {
        Stream<ChatStreamResult> stream = openai->chatsStream(helloQuery());
        stream.forEach(
            scheduler, [&](ChatStreamResult) { ++calls; }, [&](std::exception_ptr) { ++calls; });
        ASSERT_TRUE(test::eventually([&] { return scheduler.pendingPosts() > 0; }));
        ASSERT_EQ(scheduler.pendingPosts(), 1u) << "the chunk is waiting for the main thread";
    }
    // The request ends (stopped) without the main thread's help.
    EXPECT_TRUE(test::eventually([&] { return openai->streamingSessions().empty(); }));
    // The post queued before the drop may still be waiting. Running it must reach neither
    // callback, even though the stream it came from is destroyed.
    scheduler.runPending();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace morlane
