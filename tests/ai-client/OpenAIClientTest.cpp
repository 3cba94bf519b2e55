/*
 * Runs the OpenAI client against a loopback server and checks both ends: what the server recorded
 * and what the callbacks delivered. A test first routes a reply, then makes the call, waits for
 * its end, and after that reads the recorded requests or chunks, because answers arrive on other
 * threads. Awaited collects the one result of a single call; StreamRecorder collects the chunks,
 * errors and completion of a stream. Stalling or closing replies hold a stream at a known point,
 * so cancelling, timing out and dropping the client can be tested. The address tests mostly need
 * no server, since buildURL() and a refused host send nothing.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ClientTestSupport.h"
#include "ai-client/HTTPStatusError.h"
#include "ai-client/OpenAI.h"
#include "platform/TransportError.h"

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

// Gives a test its own loopback server, the session that reaches it, and clients set up to use
// both.
class OpenAIClientTest : public ::testing::Test {
protected:
    // An empty host stands for the loopback server's address here, so a test that wants the client
    // to see an empty host has to build its OpenAI directly, as TheHostSettingFormsTheAddress
    // does.
    OpenAI::Configuration configuration(std::string host = {}, double timeout = 30) {
        return {.token = "sk-test",
                .organizationIdentifier = std::nullopt,
                .host = host.empty() ? loopback.server.hostAndPort() : host,
                .timeoutInterval = timeout};
    }
    // Clients made here share the fixture's session. It outlives them, which lets a test drop the
    // client while its request is still running.
    std::unique_ptr<OpenAI> client(std::string host = {}, double timeout = 30) {
        return std::make_unique<OpenAI>(configuration(std::move(host), timeout), loopback.session);
    }

    test::SecureLoopback loopback;
    // Refers into loopback, so it has to be declared after it: members are initialised in the
    // order of their declaration.
    LoopbackServer& server = loopback.server;
};

// One table covers the operations that return a single record. A case routes its reply, makes the
// call, compares the decoded record with the reply, then inspects the request the server saw.
TEST_F(OpenAIClientTest, EveryOperationGoesOnTheWireAsItShould) {
    // The length of 9 is given because the bytes contain a NUL: ID3 (3), NUL and 0x01 (2), CR LF
    // (2), two dashes (2). The dashes after a line break also resemble the start of a boundary
    // line.
    const auto audio = toBytes(std::string("ID3\x00\x01\r\n--", 9));
    struct Case {
        const char* name;
        const char* method;
        std::string path;
        std::string reply;
        // Sends the operation and awaits its record, written back as JSON.
        std::function<std::string(OpenAI&)> call;
        // The body the operation must send; empty for none, "multipart" for an upload.
        std::string body;
    };
    const std::vector<Case> cases = {
        {"completions", "POST", "/v1/completions",
         R"({"id":"cmpl","object":"text_completion","created":1700000000,"model":"m","choices":[{"text":"Hi","index":0,"finish_reason":"stop"}],"usage":{"prompt_tokens":1,"completion_tokens":2,"total_tokens":3}})",
         [](OpenAI& c) {
             Awaited<CompletionsResult> a;
             c.completions({.model = "m", .prompt = "Say hi", .maxTokens = 5}, a.completion());
             return outcome(a);
         },
         R"({"model":"m","prompt":"Say hi","stream":false,"max_tokens":5})"},
        {"images", "POST", "/v1/images/generations",
         R"({"created":1700000000,"data":[{"url":"https://img.example/1.png"}]})",
         [](OpenAI& c) {
             Awaited<ImagesResult> a;
             c.images({.prompt = "a cat", .n = 1, .size = "256x256"}, a.completion());
             return outcome(a);
         },
         R"({"prompt":"a cat","n":1,"size":"256x256"})"},
        {"embeddings", "POST", "/v1/embeddings",
         R"({"data":[{"object":"embedding","embedding":[0.5,-1.25],"index":0}],"model":"e","usage":{"prompt_tokens":2,"total_tokens":2}})",
         [](OpenAI& c) {
             Awaited<EmbeddingsResult> a;
             c.embeddings({.model = "e", .input = "text"}, a.completion());
             return outcome(a);
         },
         R"({"model":"e","input":"text"})"},
        {"chats", "POST", "/v1/chat/completions",
         R"({"id":"chat","object":"chat.completion","created":1,"model":"gpt-4","choices":[{"index":0,"message":{"role":"assistant","content":"Hello!"},"finish_reason":"stop"}],"usage":{"prompt_tokens":3,"completion_tokens":2,"total_tokens":5}})",
         [](OpenAI& c) {
             Awaited<ChatResult> a;
             c.chats(helloQuery(), a.completion());
             return outcome(a);
         },
         R"({"model":"gpt-4","messages":[{"role":"user","content":"Hello"}],"stream":false})"},
        {"edits", "POST", "/v1/edits",
         R"({"object":"edit","created":1,"choices":[{"text":"fixed","index":0}],"usage":{"prompt_tokens":1,"completion_tokens":1,"total_tokens":2}})",
         [](OpenAI& c) {
             Awaited<EditsResult> a;
             c.edits({.model = "ed", .input = "fxied", .instruction = "Fix spelling", .topP = 0.5},
                     a.completion());
             return outcome(a);
         },
         R"({"model":"ed","input":"fxied","instruction":"Fix spelling","topP":0.5})"},
        {"model", "GET", "/v1/models/gpt-4",
         R"({"id":"gpt-4","object":"model","owned_by":"openai"})",
         [](OpenAI& c) {
             Awaited<ModelResult> a;
             c.model({.model = "gpt-4"}, a.completion());
             return outcome(a);
         },
         ""},
        {"models", "GET", "/v1/models",
         R"({"data":[{"id":"gpt-4","object":"model","owned_by":"openai"},{"id":"gpt-3.5-turbo","object":"model","owned_by":"openai"}],"object":"list"})",
         [](OpenAI& c) {
             Awaited<ModelsResult> a;
             c.models(a.completion());
             return outcome(a);
         },
         ""},
        {"moderations", "POST", "/v1/moderations",
         R"({"id":"modr","model":"text-moderation-007","results":[{"categories":{"hate":false,"hate/threatening":false,"self-harm":false,"sexual":false,"sexual/minors":false,"violence":true,"violence/graphic":false},"category_scores":{"hate":0.25,"hate/threatening":0,"self-harm":0,"sexual":0,"sexual/minors":0,"violence":0.75,"violence/graphic":0},"flagged":true}]})",
         [](OpenAI& c) {
             Awaited<ModerationsResult> a;
             // The empty model has to vanish from the body rather than be sent as null, hence the
             // expected {"input":"text"}.
             c.moderations({.input = "text", .model = std::nullopt}, a.completion());
             return outcome(a);
         },
         R"({"input":"text"})"},
        {"audioTranscriptions", "POST", "/v1/audio/transcriptions", R"({"text":"hello there"})",
         [audio](OpenAI& c) {
             Awaited<AudioTranscriptionResult> a;
             c.audioTranscriptions(
                 {.file = audio, .fileName = "a.mp3", .model = "whisper-1", .language = "en"},
                 a.completion());
             return outcome(a);
         },
         "multipart"},
        {"audioTranslations", "POST", "/v1/audio/translations", R"({"text":"hello"})",
         [audio](OpenAI& c) {
             Awaited<AudioTranslationResult> a;
             c.audioTranslations({.file = audio, .fileName = "a.mp3", .model = "whisper-1"},
                                 a.completion());
             return outcome(a);
         },
         "multipart"},
    };
    auto openai = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(c.method, c.path, LoopbackServer::Reply::json(c.reply));
        // The server keeps its requests across cases, so the count taken here lets the check below
        // prove that the operation sent exactly one.
        const std::size_t before = server.requests().size();
        const std::string decoded = c.call(*openai);
        // outcome() writes a failure as text that starts with "error:". Stopping here shows that
        // text instead of a confusing mismatch in the comparison that follows.
        ASSERT_NE(decoded.substr(0, 6), "error:") << decoded;
        // Both sides are parsed first, so differences in spacing don't count. A field that the
        // record dropped or misread on the way in would be missing or different when written back.
        EXPECT_EQ(parsed(decoded), parsed(c.reply))
            << "the answer decodes into the operation's record";

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const Request& r = requests.back();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.target, c.path) << "no query";
        EXPECT_EQ(r.header("authorization"), "Bearer sk-test");
        EXPECT_FALSE(r.hasHeader("openai-organization"));
        // An upload's body can't be compared as a fixed text because its boundary changes, so its
        // first two parts are checked instead. Later parts, such as the language of a
        // transcription, aren't looked at.
        if (c.body == "multipart") {
            EXPECT_TRUE(r.header("content-type").starts_with("multipart/form-data; boundary="));
            EXPECT_FALSE(r.hasHeader("openai-beta"));
            ASSERT_GE(r.parts.size(), 2u);
            EXPECT_EQ(r.parts[0].name, "file");
            EXPECT_EQ(r.parts[0].fileName, "a.mp3");
            EXPECT_EQ(r.parts[0].contentType, "audio/mpeg");
            EXPECT_EQ(r.parts[0].content, toString(audio));
            EXPECT_EQ(r.parts[1].name, "model");
            EXPECT_EQ(r.parts[1].content, "whisper-1");
        } else {
            EXPECT_EQ(r.header("content-type"), "application/json");
            EXPECT_EQ(r.header("openai-beta"), "assistants=v1");
            // A GET sends no body but still carries the JSON content type and the beta header
            // checked above.
            if (c.body.empty()) {
                EXPECT_EQ(r.body, "");
            } else {
                EXPECT_EQ(parsed(r.body), parsed(c.body));
            }
        }
    }
}

TEST_F(OpenAIClientTest, AStreamedChatReplyArrivesChunkByChunk) {
    // Cut mid-line, mid-character (the 3-byte 你 and the 4-byte 😀), between
    // CR and LF, with comments and the marker.
    const std::string body = ": OPENROUTER PROCESSING\r\n\r\ndata: " + chunk("你好") +
                             "\r\n\r\ndata: " + chunk("😀!") + "\r\n\r\ndata: [DONE]\r\n\r\n";
    // Adding 1 cuts after the first of the three bytes of 你, and adding 2 cuts the four bytes of 😀
    // in half. The search for the separator starts at ni so that it skips the one after the
    // comment line; its + 1 puts the cut between CR and LF. The four pieces are therefore [0, ni),
    // [ni, crlf), [crlf, emoji) and the rest.
    const std::size_t ni = body.find("你") + 1, emoji = body.find("😀") + 2;
    const std::size_t crlf = body.find("\r\n\r\ndata: {", ni) + 1;
    server.route(
        "POST", "/v1/chat/completions",
        LoopbackServer::Reply::events({body.substr(0, ni), body.substr(ni, crlf - ni),
                                       body.substr(crlf, emoji - crlf), body.substr(emoji)}));
    auto openai = client();
    const ChatQuery query = helloQuery();
    StreamRecorder<ChatStreamResult> recorder;
    const RequestTask task = openai->chatsStream(query, recorder.onResult(), recorder.onComplete());
    EXPECT_TRUE(task.wasStarted());
    ASSERT_TRUE(recorder.waitForCompletion());

    const auto chunks = recorder.chunks();
    // The body holds four events' worth of text, but the comment line and the [DONE] marker must
    // not be delivered as chunks or as errors.
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].choices.at(0).delta.content, "你好");
    EXPECT_EQ(chunks[1].choices.at(0).delta.content, "😀!");
    EXPECT_TRUE(recorder.errors().empty());
    EXPECT_EQ(recorder.completions(), 1);
    EXPECT_EQ(recorder.completionError(), nullptr);
    // Callbacks run on a thread other than the caller's, so code that uses them must guard the
    // state it shares with them.
    for (const auto& id : recorder.threads()) EXPECT_NE(id, std::this_thread::get_id());

    const auto sent = server.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/v1/chat/completions");
    EXPECT_EQ(sent.header("authorization"), "Bearer sk-test");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("openai-beta"), "assistants=v1");
    EXPECT_EQ(
        parsed(sent.body),
        parsed(R"({"model":"gpt-4","messages":[{"role":"user","content":"Hello"}],"stream":true})"))
        << "a streaming call always asks for a stream";
    EXPECT_FALSE(query.stream) << "the caller's query is left as it was";
    // Nothing waits between the completion and this check, so the entry has to be gone by the time
    // completion is reported.
    EXPECT_TRUE(openai->streamingSessions().empty());
}

TEST_F(OpenAIClientTest, ACompletionStreamDeliversCompletionChunks) {
    // This reply separates its events with plain LF LF, where the chat test uses CR LF CR LF; both
    // forms end an event.
    server.route(
        "POST", "/v1/completions",
        LoopbackServer::Reply::events(
            {R"(data: {"id":"x","object":"text_completion","created":1,"model":"m","choices":[{"text":"a","index":0,"finish_reason":null}]})"
             "\n\n",
             "data: [DONE]\n\n"}));
    StreamRecorder<CompletionsResult> recorder;
    // The client is a temporary that is gone once this statement ends, so the stream has to finish
    // without it. The query doesn't set stream, yet the request must ask for one.
    client()->completionsStream({.model = "m", .prompt = "p"}, recorder.onResult(),
                                recorder.onComplete());
    ASSERT_TRUE(recorder.waitForCompletion());
    ASSERT_EQ(recorder.chunks().size(), 1u);
    EXPECT_EQ(recorder.chunks()[0].choices.at(0).text, "a");
    EXPECT_EQ(parsed(server.requests().at(0).body)["stream"], true);
}

TEST_F(OpenAIClientTest, StreamsAreListedFromBeforeTheyStartUntilTheyEnd) {
    auto reply = LoopbackServer::Reply::events({"data: " + chunk("a") + "\n\n"});
    // The reply sends its piece and then stays open until server.release(), so neither stream can
    // end before the checks on the running pair.
    reply.stallAfterPieces = true;
    server.route("POST", "/v1/chat/completions", reply);
    auto openai = client();
    StreamRecorder<ChatStreamResult> first, second;
    openai->chatsStream(helloQuery(), first.onResult(), first.onComplete());
    openai->chatsStream(helloQuery(), second.onResult(), second.onComplete());
    // Checked straight after the calls with no waiting, so a stream must be listed before
    // chatsStream returns, not when its first chunk comes in.
    EXPECT_EQ(openai->streamingSessions().size(), 2u) << "both listed while they run";
    ASSERT_TRUE(first.waitForChunks(1) && second.waitForChunks(1));
    EXPECT_EQ(openai->streamingSessions().size(), 2u);

    server.release();
    ASSERT_TRUE(first.waitForCompletion() && second.waitForCompletion());
    EXPECT_TRUE(openai->streamingSessions().empty());
}

TEST_F(OpenAIClientTest, AStreamOutlivesItsClient) {
    auto reply = LoopbackServer::Reply::events(
        {"data: " + chunk("a") + "\n\n", "data: " + chunk("b") + "\n\n"});
    // Holding the reply open guarantees that the stream is still unfinished when the client is
    // destroyed at the end of the inner scope. The end is released after that, and both chunks and
    // a normal completion must still arrive.
    reply.stallAfterPieces = true;
    server.route("POST", "/v1/chat/completions", reply);
    StreamRecorder<ChatStreamResult> recorder;
    {
        auto openai = client();
        openai->chatsStream(helloQuery(), recorder.onResult(), recorder.onComplete());
    }
    server.release();
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_EQ(recorder.chunks().size(), 2u);
    EXPECT_EQ(recorder.completionError(), nullptr);
}

TEST_F(OpenAIClientTest, StoppingAStreamClosesItsConnection) {
    auto reply = LoopbackServer::Reply::events({"data: " + chunk("a") + "\n\n"});
    reply.stallAfterPieces = true;
    server.route("POST", "/v1/chat/completions", reply);
    auto openai = client();
    StreamRecorder<ChatStreamResult> recorder;
    const RequestTask task =
        openai->chatsStream(helloQuery(), recorder.onResult(), recorder.onComplete());
    // Waiting for a chunk makes sure that the cancel hits a stream in progress and not one that is
    // still connecting.
    ASSERT_TRUE(recorder.waitForChunks(1));

    task.cancel();
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_TRUE(server.waitForDisconnect()) << "a stopped reply stops costing tokens";
    // Cancelling is not silent: the completion callback runs with a TransportError of kind
    // cancelled, and the chunk received earlier stays delivered.
    const auto error = errorAs<TransportError>(recorder.completionError());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TransportError::Kind::cancelled);
    EXPECT_EQ(recorder.chunks().size(), 1u);
    EXPECT_TRUE(openai->streamingSessions().empty());
    task.cancel();  // stopping what has ended is harmless
    // The second cancel must not run the completion callback again, so the count stays at one.
    EXPECT_EQ(recorder.completions(), 1);
}

TEST_F(OpenAIClientTest, AStreamThatEndsAtOnceLeavesNoEntryBehind) {
    // Nothing listens there: the stream ends as soon as it starts, possibly
    // before the call returns.
    auto openai = client("127.0.0.1:" + std::to_string(test::closedPort()));
    StreamRecorder<ChatStreamResult> recorder;
    openai->chatsStream(helloQuery(), recorder.onResult(), recorder.onComplete());
    ASSERT_TRUE(recorder.waitForCompletion());
    const auto error = errorAs<TransportError>(recorder.completionError());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TransportError::Kind::cannotConnectToHost);
    // If the entry were added after the start, a stream that ended first would find nothing to
    // remove, and the late entry would stay in the list for good.
    EXPECT_TRUE(openai->streamingSessions().empty());
}

TEST_F(OpenAIClientTest, StoppingASingleRequestReportsItCancelled) {
    // An events reply is used for its stall, with the content type changed to JSON. The body stops
    // inside an open array, so the answer can't be complete when the cancel arrives.
    auto reply = LoopbackServer::Reply::events({R"({"data":[)"});
    reply.contentType = "application/json";
    reply.stallAfterPieces = true;
    server.route("GET", "/v1/models", reply);
    Awaited<ModelsResult> answer;
    const RequestTask task = client()->models(answer.completion());
    // Without this wait the cancel might come before the connection exists, and the server would
    // have no disconnect to see.
    ASSERT_TRUE(server.waitForRequests(1));
    task.cancel();
    const auto result = answer.get();
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.errorAs<TransportError>()->kind(), TransportError::Kind::cancelled);
    EXPECT_TRUE(server.waitForDisconnect());
    // A cancelled single call still answers, and does so once: the result carries the error and no
    // second callback follows.
    EXPECT_EQ(answer.calls(), 1);
}

TEST_F(OpenAIClientTest, AServerThatDiesMidReplyEndsTheStreamWithAnError) {
    // The second event never gets its blank line: it must not pass for a
    // complete chunk.
    auto reply =
        LoopbackServer::Reply::events({"data: " + chunk("a") + "\n\n", "data: " + chunk("b")});
    // The server closes the connection after the last piece, so the client sees an end of data in
    // the middle of an event.
    reply.closeAfterPieces = true;
    server.route("POST", "/v1/chat/completions", reply);
    StreamRecorder<ChatStreamResult> recorder;
    client()->chatsStream(helloQuery(), recorder.onResult(), recorder.onComplete());
    ASSERT_TRUE(recorder.waitForCompletion());
    // The text of "b" did arrive, but an event counts as finished at its blank line, so just "a"
    // may be delivered.
    ASSERT_EQ(recorder.chunks().size(), 1u);
    EXPECT_EQ(recorder.chunks()[0].choices.at(0).delta.content, "a");
    const auto error = errorAs<TransportError>(recorder.completionError());
    ASSERT_TRUE(error);
    // A broken connection must be distinguishable from a stop by the caller (cancelled) and from
    // silence (timedOut).
    EXPECT_EQ(error->kind(), TransportError::Kind::other);
}

TEST_F(OpenAIClientTest, AStalledStreamTimesOut) {
    auto reply = LoopbackServer::Reply::events({"data: " + chunk("a") + "\n\n"});
    reply.stallAfterPieces = true;
    server.route("POST", "/v1/chat/completions", reply);
    StreamRecorder<ChatStreamResult> recorder;
    // Long enough that the chunk is in before it runs out, even on a busy
    // machine: the idle time counts from before connecting.
    client({}, 5)->chatsStream(helloQuery(), recorder.onResult(), recorder.onComplete());
    ASSERT_TRUE(recorder.waitForCompletion());
    // Running out of time doesn't take back what was delivered: the chunk stands, and the timeout
    // comes through the completion callback.
    EXPECT_EQ(recorder.chunks().size(), 1u);
    const auto error = errorAs<TransportError>(recorder.completionError());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TransportError::Kind::timedOut);
}

// Sends the same failing answers to a single call and to a stream, because the two report them
// differently. A single call puts the error in its result. A stream may report it through the
// chunk callback and end normally, or end with it.
TEST_F(OpenAIClientTest, ErrorBodiesReachTheCallerAsTheServicesError) {
    struct Case {
        int status;
        std::string body;
        std::string expected;  // "api:<message>" or "status:<code>"
        // What a stream reports through its chunk callback; "" for nothing
        // (the end then carries `expected`).
        std::string streamed;
    };
    // The last two rows are the fallbacks. The 503 body is JSON, but its message is an array and
    // can't be read as the service's error: a single call falls back to the status, while a stream
    // reports a decoding error. The 502 body is HTML and forms no event, so in both forms the
    // status is what remains.
    const Case cases[] = {
        {400,
         R"({"error":{"message":"Invalid model","type":"invalid_request_error","param":"model"}})",
         "api:Invalid model", "api:Invalid model"},
        {401, R"({"error":{"message":"Incorrect API key provided","type":null}})",
         "api:Incorrect API key provided", "api:Incorrect API key provided"},
        {429, R"({"error":{"message":"Rate limit reached","code":"rate_limit"}})",
         "api:Rate limit reached", "api:Rate limit reached"},
        {500, R"({"error":{"message":"The server had an error"}})", "api:The server had an error",
         "api:The server had an error"},
        {503, R"({"error":{"message":["not","a","text"]}})", "status:503", "decoding"},
        {502, "<html><body>Bad gateway</body></html>", "status:502", ""},
    };
    // Turns an error into a short text that can be compared. The first match wins, so the specific
    // types are tried before std::exception, which would otherwise hide them behind "other: ".
    auto describe = [](std::exception_ptr error) -> std::string {
        if (auto e = errorAs<APIErrorResponse>(error)) return "api:" + e->localizedDescription();
        if (auto e = errorAs<HTTPStatusError>(error))
            return "status:" + std::to_string(e->statusCode());
        if (errorAs<DecodingError>(error)) return "decoding";
        if (auto e = errorAs<std::exception>(error)) return std::string("other: ") + e->what();
        return "other";
    };
    auto openai = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        auto reply = LoopbackServer::Reply::json(c.body, c.status);
        // The path is the same in each pass, so the newest route has to replace the one before it.
        // The single call and the stream below both draw on it.
        server.route("POST", "/v1/chat/completions", reply);
        Awaited<ChatResult> single;
        openai->chats(helloQuery(), single.completion());
        const auto result = single.get();
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(describe(result.error()), c.expected);

        // The same answer to a stream: the service's error object comes
        // through the chunk callback; anything else ends the stream.
        StreamRecorder<ChatStreamResult> stream;
        openai->chatsStream(helloQuery(), stream.onResult(), stream.onComplete());
        ASSERT_TRUE(stream.waitForCompletion());
        EXPECT_TRUE(stream.chunks().empty());
        if (!c.streamed.empty()) {
            // A JSON object in the body is an event of its own, so it is
            // reported as one; the stream then ends normally.
            ASSERT_EQ(stream.errors().size(), 1u);
            EXPECT_EQ(describe(stream.errors()[0]), c.streamed);
            EXPECT_EQ(stream.completionError(), nullptr);
        } else {
            EXPECT_TRUE(stream.errors().empty());
            EXPECT_EQ(describe(stream.completionError()), c.expected);
        }
    }
}

TEST_F(OpenAIClientTest, TheHostSettingFormsTheAddress) {
    struct Case {
        std::string host;
        std::string expected;
    };
    const Case cases[] = {
        {"", "https://api.openai.com/v1/models"},
        {" \t\n", "https://api.openai.com/v1/models"},
        {"  my.proxy.example:8443 \r\n", "https://my.proxy.example:8443/v1/models"},
        {"[::1]:443", "https://[::1]:443/v1/models"},
        {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1/models"},
        {" https://gw.example/openai/ ", "https://gw.example/openai/models"},
        {"httpbin.example", "https://httpbin.example/v1/models"},
    };
    for (const auto& c : cases) {
        // Built directly because client() would replace the empty host with the server's address.
        // buildURL() sends nothing, so these hosts needn't exist.
        OpenAI openai({.token = "",
                       .organizationIdentifier = std::nullopt,
                       .host = c.host,
                       .timeoutInterval = 60},
                      loopback.session);
        EXPECT_EQ(openai.buildURL("/v1/models"), c.expected) << "host '" << c.host << "'";
    }
    OpenAI openai(OpenAI::Configuration{.host = "api.example"}, loopback.session);
    // A colon may stand in a path and is kept, but a space, ?, # and % are escaped. Left alone,
    // the ? would start a query and the # a fragment, cutting the model name short.
    EXPECT_EQ(openai.buildURL("/v1/models/ft:my model?#%"),
              "https://api.example/v1/models/ft:my%20model%3F%23%25");
    // Inside a value, & and = are escaped too, so "a&b=c d" stays one value: a%26b%3Dc%20d. A
    // parameter without a value appears as its bare name, here flag, and the given order is kept.
    EXPECT_EQ(
        openai.buildURL(
            "/v1/threads/t/messages",
            {{"limit", "20"}, {"order", "desc"}, {"after", "a&b=c d"}, {"flag", std::nullopt}}),
        "https://api.example/v1/threads/t/messages?limit=20&order=desc&after=a%26b%3Dc%20d&flag");
}

TEST_F(OpenAIClientTest, AnAddressThatCannotBeFormedFailsBeforeSending) {
    // The hosts fail for different reasons: a space that trimming can't remove, a user name, a
    // path without a scheme, a port that isn't a number, a scheme other than http or https, a
    // query and a fragment.
    const char* hosts[] = {" bad host ",         "user@evil.example", "host/path",
                           "host:port",          "ftp://h.example/",  "https://h.example/v1?x=1",
                           "https://h.example#f"};
    for (const char* host : hosts) {
        SCOPED_TRACE(host);
        auto openai = client(host);
        // The message quotes the host with its outer spaces removed. For " bad host " the first
        // and last other characters are at 1 and 8, so 8 - 1 + 1 = 8 characters remain: "bad
        // host".
        const std::string trimmed = std::string(host).substr(
            std::string(host).find_first_not_of(' '),
            std::string(host).find_last_not_of(' ') - std::string(host).find_first_not_of(' ') + 1);
        try {
            openai->buildURL("/v1/models");
            // Reached when buildURL() returns normally, which would otherwise let the test pass
            // without checking a message.
            ADD_FAILURE() << "no error";
        } catch (const APIError& error) {
            EXPECT_EQ(error.message, "Bad URL: Scheme:https  Host:" + trimmed + " Path:/v1/models");
            EXPECT_FALSE(error.type);
            EXPECT_FALSE(error.param);
        }

        // Reported during the call, on the caller's thread.
        std::optional<std::string> message;
        // The callback writes to a local variable that is read straight after, with no waiting.
        // That works because the failure is reported before models() returns, and it would be a
        // race if the report came from another thread.
        const RequestTask single = openai->models([&](Result<ModelsResult> r) {
            message = errorAs<APIError>(r.error()) ? errorAs<APIError>(r.error())->message : "?";
        });
        EXPECT_FALSE(single.wasStarted());
        EXPECT_EQ(message, "Bad URL: Scheme:https  Host:" + trimmed + " Path:/v1/models");

        int onResults = 0, completions = 0;
        openai->chatsStream(
            helloQuery(), [&](Result<ChatStreamResult>) { ++onResults; },
            [&](std::exception_ptr error) {
                ++completions;
                EXPECT_TRUE(errorAs<APIError>(error));
            });
        // An address error goes to the completion callback alone, once, and not to the chunk
        // callback.
        EXPECT_EQ(onResults, 0);
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(openai->streamingSessions().empty());
        // Without a completion callback the failure goes unreported, quietly.
        openai->chatsStream(helloQuery(), [&](Result<ChatStreamResult>) { ++onResults; });
        EXPECT_EQ(onResults, 0);
    }
    // Checked after the whole loop: none of the refused hosts led to a request, not even to the
    // loopback server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(OpenAIClientTest, SendsTheOrganizationWhenGiven) {
    server.route("GET", "/v1/models",
                 LoopbackServer::Reply::json(R"({"data":[],"object":"list"})"));
    // Starts from the fixture's settings and changes the organisation alone. The client is built
    // by hand because client() has no parameter for it.
    auto settings = configuration();
    settings.organizationIdentifier = "org-42";
    OpenAI openai(settings, loopback.session);
    Awaited<ModelsResult> answer;
    openai.models(answer.completion());
    ASSERT_TRUE(answer.get().isSuccess());
    EXPECT_EQ(server.requests().at(0).header("openai-organization"), "org-42");
}

TEST_F(OpenAIClientTest, PrintsAnAnswerItCannotDecode) {
    struct Case {
        std::string body;
        std::string printed;
        bool serviceError;
    };
    // Text that isn't JSON is printed as an empty line, while a JSON body is printed compactly
    // with a line break after it. The second row also shows that an error object counts as the
    // service's error here, though the reply is routed without an error status.
    const Case cases[] = {
        {"<html>oops</html>", "\n", false},
        {R"({"error":{"message":"No such model"}})",
         "{\"error\":{\"message\":\"No such model\"}}\n", true},
    };
    auto openai = client();
    for (const auto& c : cases) {
        server.route("GET", "/v1/models", LoopbackServer::Reply::json(c.body));
        Awaited<ModelsResult> answer;
        // Capturing has to start before the request is sent and stop after the answer is in. The
        // text must therefore be printed before the callback runs, or part of it would miss the
        // capture.
        testing::internal::CaptureStdout();
        openai->models(answer.completion());
        const auto result = answer.get();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        ASSERT_FALSE(result.isSuccess());
        // Together with the next check this asks for one of the two error types and not the other.
        EXPECT_EQ(result.errorAs<APIErrorResponse>().has_value(), c.serviceError);
        EXPECT_EQ(result.errorAs<DecodingError>().has_value(), !c.serviceError);
    }
}

// Needs no server, as it reads settings back and sends nothing, so it does without the fixture.
// The last check compares shared pointers: the client must hold the very session it was given and
// not one of its own.
TEST(OpenAIClient, ATokenAloneGivesThePublicHostAndAMinuteTimeOut) {
    const auto session = std::make_shared<CurlURLSession>();
    const OpenAI openai("sk-x", session);
    EXPECT_EQ(openai.configuration(), (OpenAI::Configuration{.token = "sk-x",
                                                             .organizationIdentifier = std::nullopt,
                                                             .host = "api.openai.com",
                                                             .timeoutInterval = 60}));
    EXPECT_EQ(openai.session(), session);
}

}  // namespace
}  // namespace morlane
