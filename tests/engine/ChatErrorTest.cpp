/*
 * Checks how ChatError::from turns an exception pointer into one of the chat error cases, and what
 * it prints while doing so. The first test provokes failures by running the client against a
 * loopback server, with a fresh Scene per case. The later ones build their exceptions by hand to
 * cover the transport kinds, the log line, foreign exceptions, message texts and equality. Because
 * the mapping prints to standard output, these tests capture that stream around the call. A
 * further test covers toastWording, which takes the same kind of pointer but yields no text for a
 * stop.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai-client/OpenAI.h"
#include "engine/ChatError.h"
#include "platform/TransportError.h"
#include "tests/ai-client/ClientTestSupport.h"

namespace morlane {
namespace {

using test::Awaited;
using test::chunk;
using test::helloQuery;
using test::LoopbackServer;
using test::StreamRecorder;
using Reply = LoopbackServer::Reply;

// A loopback server and a client of it. Real failures of the real client:
// what the engine's reply tasks get handed and must turn into a ChatError.
// One per case, since a released stall stays released.
struct Scene {
    // An empty host stands for the loopback server, so client({}, 0.3) keeps the normal address
    // and shortens just the timeout. The default of 30 leaves cases that do not test timeouts
    // ample time to fail for their own reason.
    std::unique_ptr<OpenAI> client(std::string host = {}, double timeout = 30) {
        return std::make_unique<OpenAI>(
            OpenAI::Configuration{.token = "sk-test",
                                  .organizationIdentifier = std::nullopt,
                                  .host = host.empty() ? loopback.server.hostAndPort() : host,
                                  .timeoutInterval = timeout},
            loopback.session);
    }

    // The error of one chat request.
    std::exception_ptr chatFailure(
        std::unique_ptr<OpenAI> openai,
        const std::function<void(const RequestTask&)>& whileRunning = {}) {
        // The client is taken by value and so lives until this function returns, which is after
        // the answer has arrived. The hook runs between sending the request and waiting for its
        // result, the one moment at which a case can still cancel the task.
        Awaited<ChatResult> answer;
        const RequestTask task = openai->chats(helloQuery(), answer.completion());
        if (whileRunning) whileRunning(task);
        const auto result = answer.get();
        EXPECT_FALSE(result.isSuccess());
        return result.error();
    }

    // The first error a chat stream reports: an error in the stream (the
    // service's error object) or the error it ends with.
    std::exception_ptr streamFailure(std::unique_ptr<OpenAI> openai) {
        StreamRecorder<ChatStreamResult> recorder;
        openai->chatsStream(helloQuery(), recorder.onResult(), recorder.onComplete());
        EXPECT_TRUE(recorder.waitForCompletion());
        // An error delivered as a stream result wins over the one passed at completion. If there
        // was neither, the pointer returned is null and the calling test stops at its ASSERT_TRUE.
        const auto errors = recorder.errors();
        return errors.empty() ? recorder.completionError() : errors.front();
    }

    // Must stay declared above the reference below, since members are initialised in declaration
    // order and that reference binds to a part of this object.
    test::SecureLoopback loopback;
    LoopbackServer& server = loopback.server;
};

TEST(ChatErrorMapping, ClientFailuresBecomeChatErrors) {
    // The fail function sets up the server's route, runs one request in the given Scene and
    // returns the raw error. It does no mapping itself, so the loop below can capture the
    // mapping's output separately.
    struct Case {
        const char* name;
        std::function<std::exception_ptr(Scene&)> fail;
        ChatError expected;
        bool logged;  // a "请求失败:" console line
    };
    const std::vector<Case> cases = {
        {"refused connection",
         [](Scene& t) {
             // A port with no listener refuses the connection at once, so no route is needed and
             // the explicit host replaces the loopback address.
             return t.chatFailure(t.client("127.0.0.1:" + std::to_string(test::closedPort())));
         },
         ChatError::fail("Could not connect to the server."), true},
        {"stalled server",
         [](Scene& t) {
             auto reply = Reply::json(R"({"id":)");
             // The body breaks off after the first key and the server then goes silent, so the
             // request can neither finish nor fail to decode. The 0.3 timeout is what ends it.
             reply.pieces = {R"({"id":)"};
             reply.stallAfterPieces = true;
             t.server.route("POST", "/v1/chat/completions", reply);
             return t.chatFailure(t.client({}, 0.3));
         },
         ChatError::timeout(), false},
        {"stalled stream",
         [](Scene& t) {
             // One complete event arrives before the silence. The case shows that a stream which
             // has already delivered data still ends as a timeout, not as a normal end.
             auto reply = Reply::events({"data: " + chunk("a") + "\n\n"});
             reply.stallAfterPieces = true;
             t.server.route("POST", "/v1/chat/completions", reply);
             return t.streamFailure(t.client({}, 0.3));
         },
         ChatError::timeout(), false},
        {"cancelled request",
         [](Scene& t) {
             auto reply = Reply::json("");
             reply.pieces = {R"({"id":)"};
             reply.stallAfterPieces = true;
             t.server.route("POST", "/v1/chat/completions", reply);
             // This client keeps the default timeout of 30, so it is the cancel and not the stall
             // that ends the request. Waiting for the server to see the request first makes sure a
             // running transfer is cancelled, not one that never started.
             return t.chatFailure(t.client(), [&](const RequestTask& task) {
                 EXPECT_TRUE(t.server.waitForRequests(1));
                 task.cancel();
             });
         },
         ChatError::cancel(), false},
        {"undecodable answer",
         [](Scene& t) {
             // Well-formed JSON of the right outer type, but with just an id. Decoding fails on
             // absent fields and gives the "missing" text, whereas the array in the next case
             // fails on its type and gives the "correct format" text.
             t.server.route("POST", "/v1/chat/completions", Reply::json(R"({"id":"x"})"));
             return t.chatFailure(t.client());
         },
         ChatError::fail("The data couldn't be read because it is missing."), true},
        {"answer of the wrong type",
         [](Scene& t) {
             t.server.route("POST", "/v1/chat/completions", Reply::json(R"([1,2])"));
             return t.chatFailure(t.client());
         },
         ChatError::fail("The data couldn't be read because it isn't in the correct format."),
         true},
        {"service error object",
         [](Scene& t) {
             // The status is 401, yet the expected text is the message inside the error object. A
             // readable service message takes precedence over the HTTP status, which the error
             // page case below falls back on.
             t.server.route(
                 "POST", "/v1/chat/completions",
                 Reply::json(
                     R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error","param":null}})",
                     401));
             return t.chatFailure(t.client());
         },
         ChatError::fail("Incorrect API key provided"), true},
        {"service error object in a stream",
         [](Scene& t) {
             // The stream request is answered with a plain JSON body in place of events. The
             // message must still come out through the stream's own callbacks.
             t.server.route(
                 "POST", "/v1/chat/completions",
                 Reply::json(R"({"error":{"message":"Rate limit reached","type":"requests"}})",
                             429));
             return t.streamFailure(t.client());
         },
         ChatError::fail("Rate limit reached"), true},
        {"error page",
         [](Scene& t) {
             // HTML holds no error object to read, so the text is built from the status: 502
             // becomes "HTTP status 502 Bad Gateway". None of the page's markup reaches the user.
             auto reply = Reply::json("<html>Bad gateway</html>", 502);
             reply.contentType = "text/html";
             t.server.route("POST", "/v1/chat/completions", reply);
             return t.chatFailure(t.client());
         },
         ChatError::fail("The server answered with HTTP status 502 Bad Gateway"), true},
        {"server dying mid-stream",
         [](Scene& t) {
             // The second event lacks its closing blank line, so the connection drops in the
             // middle of an event. The first one is complete, which shows that a partly successful
             // stream still reports the broken connection.
             auto reply = Reply::events({"data: " + chunk("a") + "\n\n", "data: " + chunk("b")});
             reply.closeAfterPieces = true;
             t.server.route("POST", "/v1/chat/completions", reply);
             return t.streamFailure(t.client());
         },
         ChatError::fail("The network connection failed."), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        const auto error = c.fail(scene);
        // A null pointer would also map to a ChatError, with the general "couldn't be completed"
        // text. Stopping here tells a request that reported no error from a wrong mapping.
        ASSERT_TRUE(error);
        // Capturing starts after the request has failed, so the output examined below is that of
        // the mapping alone.
        testing::internal::CaptureStdout();
        const auto mapped = ChatError::from(error);
        const auto output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(mapped, c.expected) << mapped.message();
        EXPECT_EQ(mapped.message(), c.expected.message());
        if (c.logged) {
            // Searching backwards from position 0 can match just at the start, which makes this a
            // prefix test. The newline count then requires the whole report to fit on one line.
            EXPECT_EQ(output.rfind("请求失败:", 0), 0u) << output;
            EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        } else {
            EXPECT_EQ(output, "");
        }
        // Lets a reply that is still stalled go before the Scene and its server are destroyed at
        // the end of this round.
        scene.server.release();
    }
}

TEST(ChatError, TransportKindsDecideTheCase) {
    using Kind = TransportError::Kind;
    // The three flags are the expected answers of the predicates below. At most one is true per
    // kind, and for the host and general failures all are false.
    struct Case {
        Kind kind;
        ChatError expected;
        bool cancelled, timedOut, offline;
    };
    const std::vector<Case> cases = {
        {Kind::cancelled, ChatError::cancel(), true, false, false},
        {Kind::timedOut, ChatError::timeout(), false, true, false},
        {Kind::notConnectedToInternet, ChatError::networkUnReaceable(), false, false, true},
        {Kind::cannotFindHost,
         ChatError::fail("A server with the specified hostname could not be found."), false, false,
         false},
        {Kind::cannotConnectToHost, ChatError::fail("Could not connect to the server."), false,
         false, false},
        {Kind::other, ChatError::fail("The network connection failed."), false, false, false},
    };
    for (const auto& c : cases) {
        const auto error = std::make_exception_ptr(TransportError(c.kind, "curl detail"));
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Captured just to keep the log out of the test output; the text is dropped unread. The
        // next test checks its wording.
        testing::internal::CaptureStdout();
        EXPECT_EQ(ChatError::from(error), c.expected);
        testing::internal::GetCapturedStdout();
        // The predicates are given the original exception, not the mapped ChatError, so they must
        // recognise the transport kind by themselves.
        EXPECT_EQ(isURLCancelled(error), c.cancelled);
        EXPECT_EQ(isURLTimedOut(error), c.timedOut);
        EXPECT_EQ(isNotConnectedToInternet(error), c.offline);
    }
}

TEST(ChatError, TheLogLineCarriesTheFullTextAndTheMessageTheShortOne) {
    testing::internal::CaptureStdout();
    const auto mapped = ChatError::from(std::make_exception_ptr(TransportError(
        TransportError::Kind::cannotConnectToHost, "Failed to connect to 127.0.0.1 port 1")));
    // The line is the prefix, the short text and then the transport's own detail in brackets. The
    // detail, here the address and port, is for the console and must stay out of message().
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "请求失败:Could not connect to the server. (Failed to connect to 127.0.0.1 port "
              "1)\n");
    EXPECT_EQ(mapped.message(), "Could not connect to the server.");
}

TEST(ChatError, OtherFailuresAreDescribedAsWellAsTheyCanBe) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        ChatError expected;
    };
    // A std::exception supplies its what() text. A thrown int has no text to offer and a null
    // pointer has nothing behind it, so both get the same general sentence instead of an empty
    // message.
    const std::vector<Case> cases = {
        {"std exception", std::make_exception_ptr(std::runtime_error("disk full")),
         ChatError::fail("disk full")},
        {"not an exception", std::make_exception_ptr(42),
         ChatError::fail("The operation couldn't be completed.")},
        {"no error at all", nullptr, ChatError::fail("The operation couldn't be completed.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        EXPECT_EQ(ChatError::from(c.error), c.expected);
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("请求失败:", 0), 0u);
    }
}

TEST(ChatError, AChatErrorPassesThroughUnchangedAndUnlogged) {
    for (const auto& error : {ChatError::placeholderNil(), ChatError::unauthorized(),
                              ChatError::fail("Request failed"), ChatError::cancel()}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(ChatError::from(std::make_exception_ptr(error)), error);
        // The cast picks the overload for a plain exception reference. That overload has to find
        // the ChatError behind the base type; using what() alone would turn cancel into a fail
        // with the text "Cancel".
        EXPECT_EQ(ChatError::from(static_cast<const std::exception&>(error)), error);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    // Ask this predicate before mapping an error: a cancelled transfer becomes ChatError::cancel,
    // for which it answers false.
    EXPECT_FALSE(isURLCancelled(std::make_exception_ptr(ChatError::cancel())))
        << "only a stopped transfer counts";
}

TEST(ChatError, MessagesAreTheLocalizedTexts) {
    struct Case {
        ChatError error;
        std::string message;
    };
    // An empty fail text stays empty and is not replaced by a general sentence. The other cases
    // carry fixed texts.
    const std::vector<Case> cases = {
        {ChatError::fail("Anything at all"), "Anything at all"},
        {ChatError::fail(""), ""},
        {ChatError::cancel(), "Cancel"},
        {ChatError::timeout(), "Request timed out"},
        {ChatError::networkUnReaceable(), "No network connection"},
        {ChatError::unauthorized(), "Login required"},
        {ChatError::placeholderNil(), "Message placeholder is empty"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_STREQ(c.error.what(), c.message.c_str());
        // Reads the message through the base type as well, since code that handles an AppError
        // does not know the concrete class.
        const AppError& asAppError = c.error;
        EXPECT_EQ(asAppError.message(), c.message);
    }
}

// A refusal of the program's own that is no std::exception, as the settings
// panes raise.
struct PaneRefusal final : AppError {
    // The toast test expects exactly this text, so toastWording has to read message() from
    // AppError and cannot rely on what().
    std::string message() const override { return "The host is not valid"; }
};

// An absent wording means that no toast is due. Both forms of a stop give that, and so does a null
// pointer, although ChatError::from describes null as a general failure.
TEST(ChatError, TheToastSaysWhatEachFailureSaysAndNothingForAStop) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::optional<std::string> wording;
    };
    const std::vector<Case> cases = {
        {"chat failure", std::make_exception_ptr(ChatError::fail("Quota used up")),
         "Quota used up"},
        {"chat timeout", std::make_exception_ptr(ChatError::timeout()), "Request timed out"},
        {"own refusal", std::make_exception_ptr(PaneRefusal{}), "The host is not valid"},
        {"std exception", std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
        {"transport", std::make_exception_ptr(TransportError(TransportError::Kind::timedOut)),
         std::string(TransportError(TransportError::Kind::timedOut).localizedDescription())},
        {"not an exception", std::make_exception_ptr(42), "The operation couldn't be completed."},
        {"stopped by the user", std::make_exception_ptr(ChatError::cancel()), std::nullopt},
        {"stopped transfer",
         std::make_exception_ptr(TransportError(TransportError::Kind::cancelled)), std::nullopt},
        {"no error", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toastWording(c.error), c.wording);
    }
}

TEST(ChatError, EqualityComparesCaseAndFailText) {
    EXPECT_EQ(ChatError::fail("x"), ChatError::fail("x"));
    EXPECT_NE(ChatError::fail("x"), ChatError::fail("y"));
    EXPECT_EQ(ChatError::cancel(), ChatError::cancel());
    EXPECT_NE(ChatError::cancel(), ChatError::timeout());
    // Both sides read "Cancel", yet they differ, because the case is compared as well as the text.
    // The check is repeated with the sides swapped so that a one-sided comparison would be
    // noticed.
    EXPECT_NE(ChatError::fail("Cancel"), ChatError::cancel());
    EXPECT_NE(ChatError::cancel(), ChatError::fail("Cancel"));
    EXPECT_NE(ChatError::fail(""), ChatError::unauthorized());
}

}  // namespace
}  // namespace morlane
