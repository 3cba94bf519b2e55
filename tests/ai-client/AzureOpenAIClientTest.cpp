/*
 * Drives the Azure client and checks both ends of an exchange: the request as the client formed
 * it, kept by a recording session, and what the loopback server received. The recording session
 * sits between the two and passes each request on to the local server, so the real Azure host
 * names can be checked without being contacted. Resource, deployment and version from the settings
 * go into the host, the path and the api-version item of an address. The address tests do without
 * a server and call buildURL directly. The others cover streams, failures reported during the
 * call, and settings that change between requests or while they are being formed.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "ClientTestSupport.h"
#include "ai-client/AzureOpenAI.h"

namespace morlane {

namespace {

using test::Awaited;
using test::chunk;
using test::errorAs;
using test::helloQuery;
using test::LoopbackServer;
using test::outcome;
using test::parsed;
using test::StreamRecorder;
using Request = LoopbackServer::Request;

// The defaults match the addresses written out in the tests, so a test names only what it changes.
// All three parameters are strings, and two passed in the wrong order would still compile.
AzureOpenAI::Configuration settings(std::string resource = "res-1", std::string deploy = "dep-1",
                                    std::string version = "2024-02-01") {
    return {.apiKey = "key-1",
            .resourceName = std::move(resource),
            .deployName = std::move(deploy),
            .apiVersion = std::move(version),
            .timeoutInterval = 30};
}

// The Azure client against the loopback server: its requests keep the
// addresses it formed (checked from the recording) but go to 127.0.0.1.
class AzureOpenAIClientTest : public ::testing::Test {
protected:
    // The order of these members matters. The server reference points into loopback, the recorder
    // takes its session and port from there, and the client takes the recorder. They are built
    // from top to bottom and destroyed in reverse, so the client goes before the server it talks
    // to.
    test::SecureLoopback loopback;
    LoopbackServer& server = loopback.server;
    std::shared_ptr<test::RecordingSession> recorder =
        std::make_shared<test::RecordingSession>(loopback.session, server.hostAndPort());
    AzureOpenAI client{settings(), recorder};
};

TEST_F(AzureOpenAIClientTest, ItsOwnOperationsUseTheDeploymentsPaths) {
    // The explicit length of 9 keeps the zero byte in the middle, where a plain literal would be
    // cut to "ID3". The line break and two dashes at the end look like the start of a multipart
    // boundary, so an upload that splits in the wrong place would lose them.
    const auto audio = toBytes(std::string("ID3\x00\x01\r\n--", 9));
    struct Case {
        const char* name;
        const char* method;
        std::string path;  // after the deployment
        std::string reply;
        // Runs one operation, waits for it and returns the result as JSON text, or a text that
        // starts with "error:".
        std::function<std::string(AzureOpenAI&)> call;
        std::string body;  // JSON sent; empty for none, "multipart" for an upload
    };
    // The paths follow the deployment as they stand. The model operations keep their /v1, so
    // theirs becomes /openai/deployments/dep-1/v1/models/gpt-4, while the other rows have no
    // version in the path.
    const std::vector<Case> cases = {
        {"completions", "POST", "/completions",
         R"({"id":"cmpl","object":"text_completion","created":1,"model":"m","choices":[{"text":"Hi","index":0,"finish_reason":"stop"}]})",
         [](AzureOpenAI& c) {
             Awaited<CompletionsResult> a;
             // The plain form sends stream as false and does not leave it out, as the expected
             // body shows.
             c.completions({.model = "m", .prompt = "Say hi"}, a.completion());
             return outcome(a);
         },
         R"({"model":"m","prompt":"Say hi","stream":false})"},
        {"images", "POST", "/images/generations",
         R"({"created":1,"data":[{"url":"https://img.example/1.png"}]})",
         [](AzureOpenAI& c) {
             Awaited<ImagesResult> a;
             // Optional fields that are not set stay out of the body: the prompt is all that is
             // expected.
             c.images({.prompt = "a cat"}, a.completion());
             return outcome(a);
         },
         R"({"prompt":"a cat"})"},
        {"embeddings", "POST", "/embeddings",
         R"({"data":[{"object":"embedding","embedding":[0.5],"index":0}],"model":"e","usage":{"prompt_tokens":1,"total_tokens":1}})",
         [](AzureOpenAI& c) {
             Awaited<EmbeddingsResult> a;
             c.embeddings({.model = "e", .input = "text"}, a.completion());
             return outcome(a);
         },
         R"({"model":"e","input":"text"})"},
        {"chats", "POST", "/chat/completions",
         R"({"id":"chat","object":"chat.completion","created":1,"model":"gpt-4","choices":[{"index":0,"message":{"role":"assistant","content":"Hello!"},"finish_reason":"stop"}]})",
         [](AzureOpenAI& c) {
             Awaited<ChatResult> a;
             c.chats(helloQuery(), a.completion());
             return outcome(a);
         },
         R"({"model":"gpt-4","messages":[{"role":"user","content":"Hello"}],"stream":false})"},
        {"edits", "POST", "/edits",
         R"({"object":"edit","created":1,"choices":[{"text":"x","index":0}],"usage":{"prompt_tokens":1,"completion_tokens":1,"total_tokens":2}})",
         [](AzureOpenAI& c) {
             Awaited<EditsResult> a;
             c.edits({.model = "ed", .input = "a", .instruction = "b"}, a.completion());
             return outcome(a);
         },
         R"({"model":"ed","input":"a","instruction":"b"})"},
        {"model", "GET", "/v1/models/gpt-4",
         R"({"id":"gpt-4","object":"model","owned_by":"openai"})",
         [](AzureOpenAI& c) {
             Awaited<ModelResult> a;
             c.model({.model = "gpt-4"}, a.completion());
             return outcome(a);
         },
         ""},
        {"models", "GET", "/v1/models", R"({"data":[],"object":"list"})",
         [](AzureOpenAI& c) {
             Awaited<ModelsResult> a;
             c.models(a.completion());
             return outcome(a);
         },
         ""},
        {"moderations", "POST", "/moderations", R"({"id":"modr","model":"m","results":[]})",
         [](AzureOpenAI& c) {
             Awaited<ModerationsResult> a;
             c.moderations({.input = "text"}, a.completion());
             return outcome(a);
         },
         R"({"input":"text"})"},
        {"audioTranscriptions", "POST", "/audio/transcriptions", R"({"text":"hello"})",
         [audio](AzureOpenAI& c) {
             Awaited<AudioTranscriptionResult> a;
             c.audioTranscriptions({.file = audio, .fileName = "a.mp3", .model = "whisper-1"},
                                   a.completion());
             return outcome(a);
         },
         "multipart"},
        {"audioTranslations", "POST", "/audio/translations", R"({"text":"hello"})",
         [audio](AzureOpenAI& c) {
             Awaited<AudioTranslationResult> a;
             c.audioTranslations({.file = audio, .fileName = "a.mp3", .model = "whisper-1"},
                                 a.completion());
             return outcome(a);
         },
         "multipart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wirePath = "/openai/deployments/dep-1" + c.path;
        server.route(c.method, wirePath, LoopbackServer::Reply::json(c.reply));
        // Taken before the call so that the count afterwards shows exactly one request, with no
        // repeat and no extra one.
        const std::size_t before = server.requests().size();
        const std::string decoded = c.call(client);
        // Checked before parsing, because an error text is not JSON and the parse failure would
        // hide the real reason.
        ASSERT_FALSE(decoded.starts_with("error:")) << decoded;
        EXPECT_EQ(parsed(decoded), parsed(c.reply));

        ASSERT_EQ(server.requests().size(), before + 1);
        const Request r = server.requests().back();
        // The recorder has the full address with the Azure host. The server was reached under a
        // local address and can only confirm the path and the query, which is done below.
        EXPECT_EQ(recorder->sent().back().url,
                  "https://res-1.openai.azure.com" + wirePath + "?api-version=2024-02-01");
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.target, wirePath + "?api-version=2024-02-01");
        EXPECT_EQ(recorder->sent().back().timeoutInterval, 30);
        // Only the key and the content type: nothing of the public API's.
        const auto headers = recorder->sent().back().headers;
        // Stops the test unless there are exactly two headers, which also guards the two indexed
        // reads below.
        ASSERT_EQ(headers.size(), 2u);
        // The headers are compared by position. An upload has the key first and the content type,
        // with its boundary, second; a JSON request has them the other way round.
        if (c.body == "multipart") {
            EXPECT_EQ(headers[0], (URLRequest::Header{"api-key", "key-1"}));
            EXPECT_TRUE(headers[1].second.starts_with("multipart/form-data; boundary="));
            ASSERT_GE(r.parts.size(), 2u);
            // The file is the first part and must arrive byte for byte, including its zero byte
            // and the line break at the end.
            EXPECT_EQ(r.parts[0].content, toString(audio));
        } else {
            EXPECT_EQ(headers[0], (URLRequest::Header{"Content-Type", "application/json"}));
            EXPECT_EQ(headers[1], (URLRequest::Header{"api-key", "key-1"}));
            // The rows without a body are the GET requests. They still carry the JSON content type
            // checked just above.
            if (c.body.empty()) {
                EXPECT_FALSE(recorder->sent().back().body);
            } else {
                EXPECT_EQ(parsed(r.body), parsed(c.body));
            }
        }
        // Looks at what arrived, not at what was recorded, so a header added further down on the
        // way out would be noticed too.
        EXPECT_FALSE(r.hasHeader("authorization"));
        EXPECT_FALSE(r.hasHeader("openai-beta"));
    }
}

TEST_F(AzureOpenAIClientTest, StreamsAskForAStreamOnACopy) {
    server.route(
        "POST", "/openai/deployments/dep-1/chat/completions",
        LoopbackServer::Reply::events({"data: " + chunk("Hel") + "\n\n",
                                       "data: " + chunk("lo") + "\n\n", "data: [DONE]\n\n"}));
    // This reply just stops, without a [DONE] event. The stream has to complete when the response
    // ends, or the wait below would fail.
    server.route(
        "POST", "/openai/deployments/dep-1/completions",
        LoopbackServer::Reply::events(
            {R"(data: {"id":"x","object":"text_completion","created":1,"model":"m","choices":[{"text":"a","index":0}]})"
             "\n\n"}));
    const ChatQuery query = helloQuery();
    StreamRecorder<ChatStreamResult> chat;
    client.chatsStream(query, chat.onResult(), chat.onComplete());
    const CompletionsQuery completionsQuery{.model = "m", .prompt = "p"};
    StreamRecorder<CompletionsResult> completions;
    client.completionsStream(completionsQuery, completions.onResult(), completions.onComplete());
    // The two streams run side by side, and both must be finished before the recorders and the
    // server's list are read.
    ASSERT_TRUE(chat.waitForCompletion() && completions.waitForCompletion());

    ASSERT_EQ(chat.chunks().size(), 2u);
    EXPECT_EQ(chat.chunks()[1].choices.at(0).delta.content, "lo");
    EXPECT_EQ(chat.completionError(), nullptr);
    ASSERT_EQ(completions.chunks().size(), 1u);
    // The caller's queries keep their false, while the bodies examined below were sent with true.
    EXPECT_FALSE(query.stream);
    EXPECT_FALSE(completionsQuery.stream);
    // The two requests may arrive in either order, so the loop checks only what they have in
    // common.
    for (const auto& r : server.requests()) {
        EXPECT_EQ(parsed(r.body)["stream"], true) << r.path;
        EXPECT_EQ(r.header("api-key"), "key-1");
        EXPECT_TRUE(r.target.ends_with("?api-version=2024-02-01"));
    }
    // Read without waiting: a finished stream must be off the list by the time its completion has
    // been reported.
    EXPECT_TRUE(client.streamingSessions().empty());
}

TEST(AzureOpenAIAddress, ResourceAndDeploymentCannotLeaveTheirPlace) {
    struct Case {
        std::string resource;
        std::string deploy;
        std::string version;
        std::string expected;  // the address, or "bad" for the Bad URL error
    };
    const std::string path = "/chat/completions";
    // A DNS label holds letters, digits and inner hyphens, up to 63 characters, so 63 times "a"
    // passes and 64 fails. A deployment called ".." has its dots encoded as %2E%2E, because a
    // plain dot-dot segment may be resolved and take "deployments" out of the path. In
    // "../../other" encoding the slashes is enough: the whole name is then one segment, and its
    // dots mean nothing.
    const Case cases[] = {
        {"res-1", "dep-1", "2024-02-01",
         "https://res-1.openai.azure.com/openai/deployments/dep-1/chat/completions"
         "?api-version=2024-02-01"},
        {"MyRes42", "gpt-4o.mini_2", "2024-02-15-preview",
         "https://MyRes42.openai.azure.com/openai/deployments/gpt-4o.mini_2/chat/completions"
         "?api-version=2024-02-15-preview"},
        {std::string(63, 'a'), "d", "v",
         "https://" + std::string(63, 'a') +
             ".openai.azure.com/openai/deployments/d/chat/completions?api-version=v"},
        // Empty deployment and version are sent as they are.
        {"r", "", "",
         "https://r.openai.azure.com/openai/deployments//chat/completions?api-version="},
        // Deployment names and versions are encoded, never interpreted.
        {"r", "my deploy", "v",
         "https://r.openai.azure.com/openai/deployments/my%20deploy/chat/"
         "completions?api-version=v"},
        {"r", "../../other/deployments/x", "v",
         "https://r.openai.azure.com/openai/deployments/..%2F..%2Fother%2Fdeployments%2Fx"
         "/chat/completions?api-version=v"},
        {"r", "..", "v",
         "https://r.openai.azure.com/openai/deployments/%2E%2E/chat/completions?api-version=v"},
        {"r", "d?x=1#f", "v",
         "https://r.openai.azure.com/openai/deployments/d%3Fx=1%23f/chat/completions"
         "?api-version=v"},
        {"r", "d", "v&evil=1#x",
         "https://r.openai.azure.com/openai/deployments/d/chat/completions"
         "?api-version=v%26evil%3D1%23x"},
        // Resource names that are not one DNS label.
        {"evil.example", "d", "v", "bad"},
        {"evil.example/", "d", "v", "bad"},
        {"evil.example#", "d", "v", "bad"},
        {"evil.example?", "d", "v", "bad"},
        {"user@evil.example", "d", "v", "bad"},
        {"evil:443", "d", "v", "bad"},
        {"my resource", "d", "v", "bad"},
        {" res", "d", "v", "bad"},
        {"", "d", "v", "bad"},
        {"-res", "d", "v", "bad"},
        {"res-", "d", "v", "bad"},
        {"rés", "d", "v", "bad"},
        {std::string(64, 'a'), "d", "v", "bad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("resource '" + c.resource + "' deploy '" + c.deploy + "'");
        // Any resource name is accepted here; the check comes in buildURL, inside the try below.
        // buildURL sends nothing, so the session needs nothing behind it.
        const AzureOpenAI client(settings(c.resource, c.deploy, c.version),
                                 std::make_shared<test::RecordingSession>(nullptr));
        if (c.expected != "bad") {
            EXPECT_EQ(client.buildURL(path), c.expected);
            continue;
        }
        try {
            client.buildURL(path);
            ADD_FAILURE() << "formed an address";
        } catch (const APIError& error) {
            // The message repeats the resource name as it was given, with nothing escaped, and
            // shows the operation's own path without the deployment in front.
            EXPECT_EQ(error.message, "Bad URL: Scheme:https  Host:" + c.resource +
                                         ".openai.azure.com Path:" + path);
        }
    }
}

TEST(AzureOpenAIAddress, QueryItemsAreDropped) {
    // The caller passes limit=20 and order=desc, yet api-version is the only query item in the
    // address. Paging options handed over this way do not reach an Azure resource.
    const AzureOpenAI client(settings("r", "d", "v"),
                             std::make_shared<test::RecordingSession>(nullptr));
    EXPECT_EQ(
        client.buildURL("/v1/threads/t/messages", {{"limit", "20"}, {"order", "desc"}}),
        "https://r.openai.azure.com/openai/deployments/d/v1/threads/t/messages?api-version=v");
}

TEST_F(AzureOpenAIClientTest, ABadResourceNameSendsNothingAnywhere) {
    // The slash would end the host right there and turn ".openai.azure.com" into the start of the
    // path.
    client.setConfiguration(settings("attacker.example/"));
    std::optional<Result<ChatResult>> single;
    const RequestTask task =
        client.chats(helloQuery(), [&](Result<ChatResult> r) { single = std::move(r); });
    // The completion has already run inside chats, so the result can be read without waiting. The
    // task tells the caller that there is no request to follow or cancel.
    EXPECT_FALSE(task.wasStarted());
    ASSERT_TRUE(single) << "reported during the call";
    const auto error = single->errorAs<APIError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(
        error->message,
        "Bad URL: Scheme:https  Host:attacker.example/.openai.azure.com Path:/chat/completions");

    int onResults = 0, completions = 0;
    client.chatsStream(
        helloQuery(), [&](Result<ChatStreamResult>) { ++onResults; },
        [&](std::exception_ptr e) {
            ++completions;
            EXPECT_TRUE(errorAs<APIError>(e));
        });
    // A stream reports this failure through its completion alone, once and during the call; the
    // result callback is not used for it.
    EXPECT_EQ(onResults, 0);
    EXPECT_EQ(completions, 1);
    // An empty recorder shows that the request was stopped before it was handed to the session,
    // not on the way to the server.
    EXPECT_TRUE(recorder->sent().empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AzureOpenAIClientTest, ANewDeploymentAppliesToTheNextRequest) {
    // Both routes are in place from the start. A client that kept the old name would still get an
    // answer, and the addresses compared below would then show the mistake.
    for (const char* deploy : {"dep-1", "dep-2"})
        server.route("GET", std::string("/openai/deployments/") + deploy + "/v1/models",
                     LoopbackServer::Reply::json(R"({"data":[],"object":"list"})"));
    for (const char* deploy : {"dep-1", "dep-2"}) {
        client.setDeployName(deploy);
        Awaited<ModelsResult> answer;
        client.models(answer.completion());
        ASSERT_TRUE(answer.get().isSuccess());
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/openai/deployments/dep-1/v1/models?api-version=2024-02-01");
    EXPECT_EQ(requests[1].target, "/openai/deployments/dep-2/v1/models?api-version=2024-02-01");
    for (const auto& r : requests) EXPECT_EQ(r.header("api-key"), "key-1");
    // Only the deployment has changed; key, resource, version and timeout are still those the
    // fixture set.
    EXPECT_EQ(client.configuration(), settings("res-1", "dep-2"));
}

TEST_F(AzureOpenAIClientTest, TheDeploymentCanChangeWhileRequestsAreFormed) {
    // Every request is formed from whole settings, never from a half-written
    // name (the sanitizers see the torn read when there is no lock).
    std::atomic<bool> stop = false;
    // Switches between a short and a long name, so a read in the middle of a change could pair the
    // length of one with the characters of the other.
    std::thread changer([&] {
        for (int i = 0; !stop; ++i)
            client.setDeployName(i % 2 ? "a-much-longer-deployment-name-" + std::to_string(i)
                                       : "short");
    });
    // One at a time: the loopback server has few workers for open connections.
    constexpr std::size_t count = 15;
    for (std::size_t i = 0; i < count; ++i) {
        Awaited<ModelsResult> answer;
        client.models(answer.completion());
        // The answer itself is not looked at, as no route is set for these names. The wait keeps
        // the requests one after another, and the recorded addresses are what counts.
        answer.get();
    }
    // The thread is joined before anything is checked. Leaving the test while it still ran would
    // destroy a joinable std::thread, which ends the whole program.
    stop = true;
    changer.join();
    // Which name a request gets depends on timing, so only the fixed start and end of the address
    // are compared.
    for (const auto& sent : recorder->sent()) {
        EXPECT_TRUE(sent.url.starts_with("https://res-1.openai.azure.com/openai/deployments/"));
        EXPECT_TRUE(sent.url.ends_with("/v1/models?api-version=2024-02-01")) << sent.url;
        EXPECT_EQ(sent.value("api-key"), "key-1");
    }
    // Without this count the loop above would also pass on an empty recording.
    EXPECT_EQ(recorder->sent().size(), count);
}

TEST_F(AzureOpenAIClientTest, UndecodableAnswersArePrintedNowhere) {
    server.route("GET", "/openai/deployments/dep-1/v1/models",
                 LoopbackServer::Reply::json("<html>not json</html>"));
    Awaited<ModelsResult> answer;
    // Starts before the request goes out and lasts until the answer is in, so text printed by
    // another thread while decoding is caught as well.
    testing::internal::CaptureStdout();
    client.models(answer.completion());
    const auto result = answer.get();
    // Also ends the capture. It comes ahead of the ASSERT below, which could leave the test early
    // with stdout still redirected.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(result.isSuccess());
    EXPECT_TRUE(result.errorAs<DecodingError>());
}

}  // namespace
}  // namespace morlane
