/*
 * Checks that three back-end clients sharing the OpenAIProtocol interface put file, assistant,
 * thread and run operations on the wire correctly and turn the answers into records or typed
 * errors. A table of operations is crossed with a table of back ends. A back end builds a client
 * over a recording transport, the loopback server replies with canned JSON, and the test compares
 * both what the transport was handed and what the server received with the table. Replies must be
 * routed before the call is made, and request logs grow for as long as a server lives, so tests
 * look at the newest entry or count from a snapshot.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "ClientTestSupport.h"
#include "MultipartParser.h"
#include "TestKeyPair.h"
#include "ai-client/AzureOpenAI.h"
#include "ai-client/BuildInAI.h"
#include "ai-client/HTTPStatusError.h"
#include "ai-client/OpenAI.h"
#include "ai-client/ProductInfo.h"
#include "platform/TransportError.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

using test::Awaited;
using test::errorAs;
using test::LoopbackServer;
using test::outcome;
using test::parsed;
using Request = LoopbackServer::Request;

// Sends one operation and awaits its outcome.
template <class T, class Call>
std::string await(Call call) {
    // The result comes back as text so that differing record types fit one table: a failure starts
    // with "error:", and a success is JSON that can be parsed and compared with the reply.
    Awaited<T> answer;
    call(answer.completion());
    return outcome(answer);
}

// These samples serve as both the server's reply and the expected result. A decoded record is
// turned back into JSON and compared with the whole sample, so a field that the record drops or
// renames fails the test.
constexpr const char* fileJSON =
    R"({"id":"file-1","object":"file","bytes":12,"created_at":1700000000,"filename":"notes.txt","purpose":"assistants"})";
constexpr const char* assistantJSON =
    R"({"id":"asst_1","object":"assistant","created_at":1,"model":"gpt-4","name":"Helper","instructions":"Be brief","description":"d","tools":[{"type":"retrieval"}],"file_ids":["file-1"],"metadata":{"k":"v"}})";
constexpr const char* assistantFileJSON =
    R"({"id":"file-1","object":"assistant.file","created_at":2,"assistant_id":"asst_1"})";
constexpr const char* runJSON =
    R"({"id":"run_1","object":"thread.run","created_at":3,"thread_id":"thread_1","assistant_id":"asst_1","status":"in_progress","model":"gpt-4","instructions":"","tools":[],"file_ids":[]})";
constexpr const char* messageJSON =
    R"({"id":"msg_1","object":"thread.message","created_at":4,"thread_id":"thread_1","role":"user","content":[{"type":"text","text":{"value":"Hi","annotations":[]}}],"file_ids":[]})";

// An absent cursor leaves its item out of the query, while an engaged but empty one is still sent,
// as in "after=". The optionals keep those two cases apart.
PageQuery page(std::int64_t limit, PageQuery::Order order, std::optional<std::string> after = {},
               std::optional<std::string> before = {}) {
    return {.limit = limit, .order = order, .after = after, .before = before};
}

// One operation of the table: what it sends and what it gets back.
struct Case {
    // Used as the trace label, so a failure inside the loop over the table names its operation.
    const char* name;
    const char* method;
    std::string path;   // as sent, ids encoded
    std::string query;  // the query the public API gets, without "?"
    // Served with the JSON reply and then used again as the expected value of the decoded record.
    std::string reply;
    // Makes the typed call and returns the text from await, which hides the record type from the
    // loop that runs the table.
    std::function<std::string(OpenAIProtocol&)> call;
    // Kept apart from the query because some GET operations, such as assistants, carry their
    // paging items in both places.
    std::string body;  // JSON the operation sends; empty for none
};

// Ids here need no escaping, so paths can be written as plain text; ids that do need it have their
// own test. To add an operation, give its unprefixed path and its own query, since a back end's
// prefix and fixed query are applied later by BackEnd::target.
std::vector<Case> operations() {
    using P = OpenAIProtocol;
    return {
        {"files", "GET", "/v1/files", "", std::string("[") + fileJSON + "]",
         [](P& c) { return await<std::vector<FileResult>>([&](auto k) { c.files(k); }); }, ""},
        {"retrieveFile", "GET", "/v1/files/file-1", "", fileJSON,
         [](P& c) { return await<FileResult>([&](auto k) { c.retrieveFile("file-1", k); }); }, ""},
        {"assistants", "GET", "/v1/assistants", "limit=20&order=desc",
         std::string("[") + assistantJSON + "]",
         [](P& c) {
             // The paging values are expected twice: as "limit=20&order=desc" in the query and as
             // a JSON body on the GET. The threadMessages entry differs, with a query and no body.
             return await<std::vector<AssistantResult>>(
                 [&](auto k) { c.assistants(page(20, PageQuery::Order::desc), k); });
         },
         R"({"limit":20,"order":"desc"})"},
        {"retrieveAssistant", "GET", "/v1/assistants/asst_1", "", assistantJSON,
         [](P& c) {
             return await<AssistantResult>([&](auto k) { c.retrieveAssistant("asst_1", k); });
         },
         ""},
        {"createAssistant", "POST", "/v1/assistants", "", assistantJSON,
         [](P& c) {
             return await<AssistantResult>([&](auto k) {
                 // No description is set, and the expected body has no "description" key at all.
                 // Metadata is not set either, yet it is expected as an empty object, so unset
                 // fields do not all behave alike.
                 c.createAssistant({.model = "gpt-4",
                                    .name = "Helper",
                                    .instructions = "Be brief",
                                    .tools = {AssistantTool::retrieval()},
                                    .fileIds = {"file-1"}},
                                   k);
             });
         },
         R"({"model":"gpt-4","name":"Helper","instructions":"Be brief","tools":[{"type":"retrieval"}],"file_ids":["file-1"],"metadata":{}})"},
        {"updateAssistant", "POST", "/v1/assistants/asst_1", "", assistantJSON,
         [](P& c) {
             return await<AssistantResult>([&](auto k) {
                 // Tools and file ids are left unset and still go out as empty arrays, so an
                 // update sends those lists even when the caller names only other fields.
                 c.updateAssistant("asst_1",
                                   {.model = "gpt-4",
                                    .name = "Helper",
                                    .instructions = "Be brief",
                                    .description = "d",
                                    .metadata = {{"k", "v"}}},
                                   k);
             });
         },
         R"({"model":"gpt-4","name":"Helper","instructions":"Be brief","description":"d","tools":[],"file_ids":[],"metadata":{"k":"v"}})"},
        {"deleteAssistant", "DELETE", "/v1/assistants/asst_1", "",
         R"({"id":"asst_1","object":"assistant.deleted","deleted":true})",
         [](P& c) {
             return await<AssistantResultDelete>([&](auto k) { c.deleteAssistant("asst_1", k); });
         },
         ""},
        {"assistantFiles", "GET", "/v1/assistants/asst_1/files",
         "limit=5&order=asc&after=file-0&before=file-9", std::string("[") + assistantFileJSON + "]",
         [](P& c) {
             return await<std::vector<AssistantFileResult>>([&](auto k) {
                 // Sets both cursors, which fixes the order of the query items: limit, order,
                 // after, before. The target is compared as text, so a different order would fail.
                 c.assistantFiles("asst_1", page(5, PageQuery::Order::asc, "file-0", "file-9"), k);
             });
         },
         R"({"limit":5,"order":"asc","after":"file-0","before":"file-9"})"},
        {"createAssistantFile", "POST", "/v1/assistants/asst_1/files", "", assistantFileJSON,
         [](P& c) {
             return await<AssistantFileResult>(
                 [&](auto k) { c.createAssistantFile("asst_1", {.fileId = "file-1"}, k); });
         },
         R"({"file_id":"file-1"})"},
        {"retrieveAssistantFile", "GET", "/v1/assistants/asst_1/files/file-1", "",
         assistantFileJSON,
         [](P& c) {
             return await<AssistantFileResult>(
                 [&](auto k) { c.retrieveAssistantFile("asst_1", "file-1", k); });
         },
         ""},
        {"deleteAssistantFile", "DELETE", "/v1/assistants/asst_1/files/file-1", "",
         R"({"id":"file-1","object":"assistant.file.deleted","deleted":true})",
         [](P& c) {
             return await<AssistantFileResultDelete>(
                 [&](auto k) { c.deleteAssistantFile("asst_1", "file-1", k); });
         },
         ""},
        {"createThread", "POST", "/v1/threads", "",
         R"({"id":"thread_1","object":"thread","created_at":5})",
         [](P& c) { return await<ThreadResult>([&](auto k) { c.createThread({}, k); }); },
         R"({"messages":[]})"},
        {"createThreadMessage", "POST", "/v1/threads/thread_1/messages", "", messageJSON,
         [](P& c) {
             return await<ThreadMessage>([&](auto k) {
                 // No role is given here; the expected body shows that "user" is filled in.
                 c.createThreadMessage("thread_1", {.content = "Hi", .fileIds = {"file-1"}}, k);
             });
         },
         R"({"role":"user","content":"Hi","file_ids":["file-1"]})"},
        {"threadMessages", "GET", "/v1/threads/thread_1/messages", "limit=20&order=desc",
         std::string(R"({"data":[)") + messageJSON +
             R"(],"first_id":"msg_1","last_id":"msg_1","has_more":false})",
         [](P& c) {
             return await<ThreadMessageDatas>([&](auto k) {
                 c.threadMessages(page(20, PageQuery::Order::desc), "thread_1", k);
             });
         },
         ""},
        {"createThreadRun", "POST", "/v1/threads/thread_1/runs", "", runJSON,
         [](P& c) {
             return await<RunResult>([&](auto k) {
                 // The nested braces are expected to come out as an empty array, "tools":[], and
                 // not as a list holding one element.
                 c.createThreadRun("thread_1", {.assistantId = "asst_1", .tools = {{}}}, k);
             });
         },
         R"({"assistant_id":"asst_1","tools":[]})"},
        {"cancelThreadRun", "POST", "/v1/threads/thread_1/runs/run_1/cancel", "", runJSON,
         [](P& c) {
             // A POST with no body, the case that makes the table test check for an explicit
             // Content-Length of 0.
             return await<RunResult>([&](auto k) { c.cancelThreadRun("thread_1", "run_1", k); });
         },
         ""},
        {"retrieveThreadRun", "GET", "/v1/threads/thread_1/runs/run_1", "", runJSON,
         [](P& c) {
             return await<RunResult>([&](auto k) { c.retrieveThreadRun("thread_1", "run_1", k); });
         },
         ""},
    };
}

// A back end under test: its client on the loopback server, where its
// requests land and what headers they carry.
struct BackEnd {
    // Becomes the suffix of the test names, so it must be unique and keep to letters, digits and
    // underscores, as GoogleTest requires.
    const char* name;
    // Takes the session from the caller so that a test can supply its own recording transport. The
    // loopback supplies the host for clients whose host can be configured.
    std::function<std::unique_ptr<OpenAIProtocol>(test::SecureLoopback&,
                                                  std::shared_ptr<URLSessionProtocol>)>
        make;
    // The host the client names in its addresses ("" for the loopback's own).
    std::string host;
    // What comes before an operation's path on the wire.
    std::string pathPrefix;
    // The one query the back end sends instead of the operation's items;
    // empty when it sends the operation's items.
    std::string fixedQuery;
    // Checks the back end's credentials and extra headers.
    std::function<void(const Request&, bool json)> checkHeaders;
    // Text results are read as a JSON string (Azure), not as the raw body.
    bool textAsJSONString = false;

    std::string wirePath(const std::string& path) const { return pathPrefix + path; }
    // The target on the wire for an operation's path and query items.
    std::string target(const std::string& path, const std::string& query) const {
        // A fixed query replaces the operation's items and is not appended to them. For
        // "/v1/assistants" with "limit=20&order=desc", openai gives
        // "/v1/assistants?limit=20&order=desc" and azure gives
        // "/openai/deployments/dep-1/v1/assistants?api-version=2024-02-01". With both queries
        // empty, no "?" is written.
        const std::string& sent = fixedQuery.empty() ? query : fixedQuery;
        return wirePath(path) + (sent.empty() ? "" : "?" + sent);
    }
};

// Test names and failure messages show the back end's name only.
void PrintTo(const BackEnd& backEnd, std::ostream* out) {
    *out << backEnd.name;
}

// Entries are positional, so their values must follow the field order of BackEnd: name, make,
// host, pathPrefix, fixedQuery, checkHeaders and, for azure, textAsJSONString.
std::vector<BackEnd> backEnds() {
    return {
        {"openai",
         [](test::SecureLoopback& loopback, std::shared_ptr<URLSessionProtocol> session) {
             // The host is the loopback's own address and port, which is why this entry leaves
             // BackEnd::host empty and the fixture's host() falls back to the server.
             return std::make_unique<OpenAI>(
                 OpenAI::Configuration{.token = "sk-test",
                                       .organizationIdentifier = "org-1",
                                       .host = loopback.server.hostAndPort(),
                                       .timeoutInterval = 30},
                 std::move(session));
         },
         "", "", "",
         [](const Request& r, bool json) {
             EXPECT_EQ(r.header("authorization"), "Bearer sk-test");
             EXPECT_EQ(r.header("openai-organization"), "org-1");
             // The beta header belongs to JSON requests only. The upload test passes json as false
             // and so expects it to be missing.
             EXPECT_EQ(r.hasHeader("openai-beta"), json);
             if (json) {
                 EXPECT_EQ(r.header("openai-beta"), "assistants=v1");
             }
             EXPECT_FALSE(r.hasHeader("api-key"));
         }},
        {"buildIn",
         [](test::SecureLoopback& loopback, std::shared_ptr<URLSessionProtocol> session) {
             return std::make_unique<BuildInAI>(
                 BuildInAI::Configuration{.host = loopback.server.hostAndPort(),
                                          .timeoutInterval = 30,
                                          .server = BuildInServer::openai,
                                          .publicKey = test::TestKeyPair::shared().publicKeyPem()},
                 std::move(session));
         },
         "", "", "",
         [](const Request& r, bool json) {
             const std::string authorization = r.header("authorization");
             // This must stop the check before substr(7), which skips the seven characters of
             // "Bearer " and would throw std::out_of_range on a shorter value. A fatal assertion
             // returns from this lambda only; the test that called it carries on.
             ASSERT_TRUE(authorization.starts_with("Bearer "));
             EXPECT_TRUE(test::TestKeyPair::shared().decryptToken(authorization.substr(7)));
             EXPECT_EQ(r.header("http-referer"), productWebAddress);
             EXPECT_EQ(r.header("x-title"), "Morlane");
             EXPECT_EQ(r.hasHeader("openai-beta"), json);
             EXPECT_FALSE(r.hasHeader("api-key"));
         }},
        {"azure",
         [](test::SecureLoopback&, std::shared_ptr<URLSessionProtocol> session) {
             // This client takes a resource name and no host, so it addresses
             // res-1.openai.azure.com. Its requests reach the loopback only because the recording
             // session redirects them.
             return std::make_unique<AzureOpenAI>(
                 AzureOpenAI::Configuration{.apiKey = "key-1",
                                            .resourceName = "res-1",
                                            .deployName = "dep-1",
                                            .apiVersion = "2024-02-01",
                                            .timeoutInterval = 30},
                 std::move(session));
         },
         "res-1.openai.azure.com", "/openai/deployments/dep-1", "api-version=2024-02-01",
         [](const Request& r, bool) {
             // The unnamed flag is ignored because the same headers are expected for JSON requests
             // and uploads: a key in "api-key", and none of the headers the other two back ends
             // use.
             EXPECT_EQ(r.header("api-key"), "key-1");
             EXPECT_FALSE(r.hasHeader("authorization"));
             EXPECT_FALSE(r.hasHeader("openai-beta"));
             EXPECT_FALSE(r.hasHeader("openai-organization"));
         },
         true},
    };
}

// Members are initialised in declaration order and depend on it: the recorder needs the loopback's
// session and address, and the client needs the recorder. GoogleTest builds a new fixture for each
// test, so request logs start empty.
class AssistantsOperationsTest : public ::testing::TestWithParam<BackEnd> {
protected:
    // The host expected in the URL the client wrote, which for azure is not the host that answers.
    std::string host(const BackEnd& backEnd) const {
        return backEnd.host.empty() ? loopback.server.hostAndPort() : backEnd.host;
    }

    test::SecureLoopback loopback;
    // A shorthand that refers into loopback, so it must stay declared after it.
    LoopbackServer& server = loopback.server;
    // Notes what the client handed to the transport (the loopback server's
    // library does not read the body of a GET) and sends it to the loopback
    // server whatever host the client named.
    std::shared_ptr<test::RecordingSession> recorder =
        std::make_shared<test::RecordingSession>(loopback.session, loopback.server.hostAndPort());
    std::unique_ptr<OpenAIProtocol> client = GetParam().make(loopback, recorder);
};

// Follows a table entry through the whole exchange: the reply as decoded, the request as the
// server saw it, and the request as the client handed it to the transport. The last view is needed
// for the URL's host and for GET bodies, which the server's view cannot confirm.
TEST_P(AssistantsOperationsTest, EveryOperationGoesOnTheWireAsItShould) {
    const BackEnd& backEnd = GetParam();
    for (const Case& c : operations()) {
        SCOPED_TRACE(c.name);
        // A transport of its own per operation: a GET body the server does
        // not read must not spill into the next request on the connection.
        auto transport = std::make_shared<test::RecordingSession>(
            std::make_shared<CurlURLSession>(
                CurlURLSession::Options{.caFile = loopback.certificate.certificateFile()}),
            server.hostAndPort());
        // Built afresh over the new transport, so the fixture's own client and recorder take no
        // part in this test.
        auto oneClient = backEnd.make(loopback, transport);
        server.route(c.method, backEnd.wirePath(c.path), LoopbackServer::Reply::json(c.reply));
        // The server is shared by the whole loop, so its log already holds earlier operations.
        // Counting from here proves that the call made exactly one request, with no retry or extra
        // round trip.
        const std::size_t before = server.requests().size();

        const std::string decoded = c.call(*oneClient);
        // Must be fatal and come before the comparison, because an "error:" text is not JSON to
        // parse.
        ASSERT_FALSE(decoded.starts_with("error:")) << decoded;
        EXPECT_EQ(parsed(decoded), parsed(c.reply)) << "the answer decodes into the record";

        // A copy of the log held in a local, which keeps the reference r below valid to the end of
        // the iteration.
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const Request& r = requests.back();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.target, backEnd.target(c.path, c.query));
        // Expected on requests without a body too, such as a plain GET.
        EXPECT_EQ(r.header("content-type"), "application/json");
        backEnd.checkHeaders(r, true);

        const auto sent = transport->sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].url, "https://" + host(backEnd) + backEnd.target(c.path, c.query));
        if (c.body.empty()) {
            // The optional itself must be empty; a present body of zero length would fail here
            // although the server would see no difference.
            EXPECT_FALSE(sent[0].body) << "no body, whatever the method";
            EXPECT_EQ(r.body, "");
            if (std::string_view(c.method) == "POST") {
                EXPECT_EQ(r.header("content-length"), "0");
            }
        } else {
            ASSERT_TRUE(sent[0].body);
            EXPECT_EQ(parsed(toString(*sent[0].body)), parsed(c.body));
            // A GET body is checked only on the sent side above, because the server's library does
            // not read it.
            if (std::string_view(c.method) != "GET") {
                EXPECT_EQ(parsed(r.body), parsed(c.body));
            }
        }
    }
}

TEST_P(AssistantsOperationsTest, AnUploadArrivesWholeAndWellFormed) {
    test::TempDir dir;
    // Bytes that look like the format's own syntax must come through as they are.
    const std::string bytes = std::string("line\r\n--not-a-boundary\r\n\0\xff", 26) + "end";
    const auto path = dir / "notes.txt";
    // The temporary stream closes, and so flushes, at the end of this statement, before the upload
    // reads the file. Binary mode keeps the line breaks unchanged on platforms that translate
    // them.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    server.route("POST", GetParam().wirePath("/v1/files"), LoopbackServer::Reply::json(fileJSON));

    // Borrowed (the caller keeps the upload) and taken (its bytes become the
    // body): the same request either way.
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "taken" : "borrowed");
        // The borrowed upload runs first and the taken one second, so 0 and 1 are their positions
        // in both the server's log and the recorder's. Another request made earlier in this test
        // would shift them.
        const std::size_t index = taken ? 1 : 0;
        // Built again on each pass because the taken pass moves it away.
        FileCreate create(path.string(), FilePurpose::assistants);
        const std::string decoded = await<FileResult>([&](auto k) {
            if (taken)
                client->createFile(std::move(create), k);
            else
                client->createFile(create, k);
        });
        EXPECT_EQ(parsed(decoded), parsed(fileJSON));

        const Request r = server.requests().at(index);
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, GetParam().target("/v1/files", ""));
        EXPECT_TRUE(r.header("content-type").starts_with("multipart/form-data; boundary="));
        // Passing false says this is not a JSON request, so the openai and buildIn checks expect
        // no beta header.
        GetParam().checkHeaders(r, false);
        // The server's own multipart parser.
        ASSERT_EQ(r.parts.size(), 2u);
        EXPECT_EQ(r.parts[0].name, "file");
        EXPECT_EQ(r.parts[0].fileName, "notes.txt");
        EXPECT_EQ(r.parts[0].contentType, "text/plain");
        // The payload contains CRLF and leading dashes, so this fails if the body is cut at
        // something that only resembles a boundary, or at the NUL.
        EXPECT_EQ(r.parts[0].content, bytes);
        EXPECT_EQ(r.parts[1].name, "purpose");
        EXPECT_EQ(r.parts[1].content, "assistants");

        // A second, stricter one over the bytes that were handed to the transport.
        const Json parsedBody = test::parseMultipartIndependently(recorder->sent().at(index));
        // Payloads are compared as hex because the file holds NUL and 0xFF, and 0xFF is not valid
        // UTF-8 for a JSON string.
        EXPECT_EQ(parsedBody["defects"], Json::array());
        ASSERT_EQ(parsedBody["parts"].size(), 2u);
        EXPECT_EQ(parsedBody["parts"][0]["payloadHex"], test::hexOf(bytes));
        EXPECT_EQ(parsedBody["parts"][1]["payloadHex"], test::hexOf("assistants"));
    }
}

TEST_P(AssistantsOperationsTest, FileContentComesAsText) {
    struct TextCase {
        std::string body;
        std::string raw;   // what the public and built-in servers' clients deliver
        std::string json;  // what the Azure client delivers
    };
    // The raw column keeps the body as received, quotes and backslash included, while the JSON
    // column unwraps it, so "\n" becomes a real line break. An error object sent with status 200
    // is plain text to the raw clients and an API error to azure. Invalid UTF-8 fails for both,
    // since neither can deliver it as text.
    const TextCase cases[] = {
        {"plain text, not JSON: é", "plain text, not JSON: é", "error: decoding"},
        {R"("a JSON string\n")", R"("a JSON string\n")", "a JSON string\n"},
        {R"({"error":{"message":"No such file"}})", R"({"error":{"message":"No such file"}})",
         "error: api"},
        {"\xff\xfe", "error: decoding", "error: decoding"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        server.route("GET", GetParam().wirePath("/v1/files/file-1/content"),
                     LoopbackServer::Reply::json(c.body, 200));
        Awaited<std::string> answer;
        client->retrieveFileContent("file-1", answer.completion());
        const auto result = answer.get();
        // The kind of error is worked out here, without the await helper, because success must
        // yield the bare text and not a JSON form of it.
        const std::string got = result.isSuccess()                   ? result.value()
                                : result.errorAs<APIErrorResponse>() ? "error: api"
                                : result.errorAs<DecodingError>()    ? "error: decoding"
                                                                     : "error: other";
        EXPECT_EQ(got, GetParam().textAsJSONString ? c.json : c.raw);
    }
}

TEST_P(AssistantsOperationsTest, FileContentAsDataComesByteForByteOrFails) {
    // All 256 byte values, including NUL and sequences that are not valid UTF-8, so any text
    // conversion along the way would show.
    std::string everyByte;
    for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
    // Sends its bytes and then closes the connection without finishing the body. A client that
    // took the close for a normal end would report success with truncated data.
    LoopbackServer::Reply dropped;
    dropped.contentType = "application/octet-stream";
    dropped.pieces = {everyByte};
    dropped.closeAfterPieces = true;
    // Starts from a JSON reply and only swaps the content type, so the same bytes arrive labelled
    // as binary.
    const auto binary = [](std::string body, int status = 200) {
        LoopbackServer::Reply reply = LoopbackServer::Reply::json(std::move(body), status);
        reply.contentType = "application/octet-stream";
        return reply;
    };
    struct DataCase {
        const char* name;
        LoopbackServer::Reply reply;
        std::string expected;  // the bytes, or the kind of error
    };
    // An empty file must be a success with no bytes, not an error. The two failing statuses differ
    // by body: a 404 holding the service's error object becomes an API error, while a 502 holding
    // HTML can only be reported by its status.
    const DataCase cases[] = {
        {"every byte value", binary(everyByte), everyByte},
        {"a body that looks like a JSON string", binary(R"("quoted")"), R"("quoted")"},
        {"an empty file", binary(""), ""},
        {"the service's error", LoopbackServer::Reply::json(R"({"error":{"message":"gone"}})", 404),
         "error: api"},
        {"an error page", binary("<html>bad gateway</html>", 502), "error: status"},
        {"the connection dropped mid-body", dropped, "error: transport"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("GET", GetParam().wirePath("/v1/files/file-1/content"), c.reply);
        Awaited<Bytes> answer;
        client->retrieveFileContentData("file-1", answer.completion());
        const auto result = answer.get();
        const std::string got = result.isSuccess()                   ? toString(result.value())
                                : result.errorAs<APIErrorResponse>() ? "error: api"
                                : result.errorAs<HTTPStatusError>()  ? "error: status"
                                : result.errorAs<TransportError>()   ? "error: transport"
                                                                     : "error: other";
        EXPECT_EQ(got, c.expected);
    }
}

// What a received body brought: the bytes handed over, in order, and its
// end, awaited with a bound.
class Received {
public:
    // Bytes are stored before the threshold is tested, so the piece that triggers the failure
    // still counts as received. With throwAfter 1 and a first piece of "the first part", all 14
    // bytes are kept and then the exception is thrown. The callback owns a share of the state and
    // may therefore outlive this object.
    DataReceiver onData(std::optional<std::size_t> throwAfter = {}) {
        return [state = state_, throwAfter](std::span<const std::uint8_t> bytes) {
            std::lock_guard lock(state->mutex);
            state->bytes.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (throwAfter && state->bytes.size() >= *throwAfter)
                throw std::runtime_error("the disk is full");
        };
    }
    // Counts the calls instead of setting a flag, so that a second end can be noticed. A null
    // error means success.
    ReceiveCompletion completion() {
        return [state = state_](std::exception_ptr error) {
            std::lock_guard lock(state->mutex);
            ++state->ends;
            state->error = std::move(error);
            state->ended.notify_all();
        };
    }
    // The bytes and the end: "" for success, else the kind of error.
    std::pair<std::string, std::string> get() {
        // The predicate lets this return at once if the end came before the wait began, and guards
        // against spurious wakeups. After 20 seconds it gives back what has arrived with a
        // distinct text, so a lost completion fails the test instead of hanging it.
        std::unique_lock lock(state_->mutex);
        if (!state_->ended.wait_for(lock, std::chrono::seconds(20),
                                    [&] { return state_->ends > 0; }))
            return {state_->bytes, "no end in time"};
        EXPECT_EQ(state_->ends, 1) << "one end";
        return {state_->bytes, state_->error ? kindOf(state_->error) : ""};
    }

private:
    // std::runtime_error is tried after the specific types so that one deriving from it would
    // still be reported by its own kind. It is also how the receiver's own exception shows up, as
    // "error: the disk is full".
    static std::string kindOf(const std::exception_ptr& error) {
        return errorAs<APIErrorResponse>(error)  ? "error: api"
               : errorAs<HTTPStatusError>(error) ? "error: status"
               : errorAs<TransportError>(error)  ? "error: transport"
               : errorAs<std::runtime_error>(error)
                   ? std::string("error: ") + errorAs<std::runtime_error>(error)->what()
                   : "error: other";
    }
    // The mutex guards the other members, since callbacks may run on a different thread from the
    // one that waits in get().
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        std::string bytes;
        int ends = 0;
        std::exception_ptr error;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST_P(AssistantsOperationsTest, ReceivedFileContentComesAsItArrivesOnlyForASuccess) {
    std::string everyByte;
    for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
    const auto binary = [](std::vector<std::string> pieces, int status = 200) {
        LoopbackServer::Reply reply;
        reply.status = status;
        reply.contentType = "application/octet-stream";
        reply.pieces = std::move(pieces);
        return reply;
    };
    auto dropped = binary({"the first ", "part"});
    dropped.closeAfterPieces = true;
    // Sends its bytes and then keeps the connection open, so the body never ends from the server's
    // side.
    auto stalled = binary({"the first part"});
    stalled.stallAfterPieces = true;
    // 3 << 20 is 3,145,728 bytes, or 3 MiB, of a body that is neither JSON nor short.
    const std::string page(3 << 20, '<');  // past what an error body keeps
    struct ReceiveCase {
        const char* name;
        LoopbackServer::Reply reply;
        std::optional<std::size_t> throwAfter;
        std::string bytes;  // what reached the receiver
        std::string end;
    };
    // For the failing statuses the expected bytes are empty: an error body must never reach the
    // receiver as file content. A connection that drops after a 200 differs, because the bytes
    // already handed over stay delivered and only the end reports the failure.
    const ReceiveCase cases[] = {
        {"every byte value in pieces",
         binary({everyByte.substr(0, 100), everyByte.substr(100)}),
         {},
         everyByte,
         ""},
        {"an empty file", LoopbackServer::Reply::json("", 200), {}, "", ""},
        {"the service's error",
         LoopbackServer::Reply::json(R"({"error":{"message":"gone"}})", 404),
         {},
         "",
         "error: api"},
        {"a 404 with a page", binary({"<html>not ", "here</html>"}, 404), {}, "", "error: status"},
        {"a large error page", binary({page}, 502), {}, "", "error: status"},
        {"the connection dropped mid-body", dropped, {}, "the first part", "error: transport"},
        // Held open after its bytes: only the receiver's failure can end it.
        {"a receiver that fails", stalled, 1, "the first part", "error: the disk is full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("GET", GetParam().wirePath("/v1/files/file-1/content"), c.reply);
        Received received;
        const RequestTask task = client->receiveFileContentData(
            "file-1", received.onData(c.throwAfter), received.completion());
        EXPECT_TRUE(task.wasStarted());
        // Waits for the end and compares bytes and outcome together, so a correct error with
        // misdelivered data still fails.
        EXPECT_EQ(received.get(), std::make_pair(c.bytes, c.end));
    }
}

TEST_P(AssistantsOperationsTest, ReceivingFileContentStopsWhenCancelledMidBody) {
    LoopbackServer::Reply stalled;
    stalled.contentType = "application/octet-stream";
    stalled.pieces = {"the first part"};
    stalled.stallAfterPieces = true;
    server.route("GET", GetParam().wirePath("/v1/files/file-1/content"), stalled);
    Received received;
    // Held through a shared pointer because a promise cannot be copied, while a callable stored in
    // a std::function must be; the once_flag below is shared for the same reason.
    auto firstBytes = std::make_shared<std::promise<void>>();
    auto arrived = firstBytes->get_future();
    const RequestTask task = client->receiveFileContentData(
        "file-1",
        [record = received.onData(), firstBytes,
         once = std::make_shared<std::once_flag>()](std::span<const std::uint8_t> bytes) {
            // Recording comes before the signal, so by the time the test thread cancels, the first
            // part is already in the record that the final comparison reads.
            record(bytes);
            // The receiver may be called several times, and a second set_value on one promise
            // would throw.
            std::call_once(*once, [&] { firstBytes->set_value(); });
        },
        received.completion());
    // Cancelling only after bytes have arrived makes this a mid-body cancel and not one before the
    // response.
    ASSERT_EQ(arrived.wait_for(std::chrono::seconds(20)), std::future_status::ready);

    task.cancel();
    // Cancellation still produces one completion, reported as a transport error, and the bytes
    // delivered earlier remain.
    EXPECT_EQ(received.get(),
              std::make_pair(std::string("the first part"), std::string("error: transport")));
    // Shows that the connection was really dropped, and that the client did not merely stop
    // listening.
    EXPECT_TRUE(server.waitForDisconnect());
}

TEST_P(AssistantsOperationsTest, IdsStayInsideTheirSegment) {
    struct IdCase {
        std::string id;
        std::string encoded;
    };
    // A slash becomes %2F, so "../../v1/models" stays a single segment. "." and ".." have no slash
    // to escape, so their dots are encoded, as URL handling would otherwise resolve them as path
    // steps. A percent sign is itself encoded, turning "%2F" into "%252F", and "ü" becomes its two
    // UTF-8 bytes. An empty id leaves the path ending in a slash.
    const IdCase cases[] = {
        {"file-abc_1.txt", "file-abc_1.txt"},
        {"../../v1/models", "..%2F..%2Fv1%2Fmodels"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"a?limit=1#x", "a%3Flimit=1%23x"},
        {"50% off", "50%25%20off"},
        {"%2F", "%252F"},
        {"ü", "%C3%BC"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // No route: the server answers 404, and the address is what counts.
        const std::size_t before = server.requests().size();
        const std::string answer =
            await<FileResult>([&](auto k) { client->retrieveFile(c.id, k); });
        EXPECT_TRUE(answer.starts_with("error:"));
        // Confirms that the request was sent even for odd ids, so back() below is this case's
        // request and not the previous one's.
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(server.requests().back().target, GetParam().target("/v1/files/" + c.encoded, ""));
    }
    // Two ids in one path, and the run cancel path.
    await<RunResult>([&](auto k) { client->cancelThreadRun("t/1", "r#2", k); });
    // Both ids are encoded separately, while the slashes between segments and the "cancel" suffix
    // stay literal.
    EXPECT_EQ(server.requests().back().target,
              GetParam().target("/v1/threads/t%2F1/runs/r%232/cancel", ""));
}

TEST_P(AssistantsOperationsTest, PagingItemsAreSentAsGiven) {
    struct PageCase {
        PageQuery query;
        std::string items;
    };
    // Limits are passed through without clamping, hence 0 and -3. An empty cursor is sent as
    // "after=", unlike an absent one. Reserved characters in a cursor are escaped, so "a&b=c"
    // cannot split into further items.
    const PageCase cases[] = {
        {page(20, PageQuery::Order::desc), "limit=20&order=desc"},
        {page(20, PageQuery::Order::asc, "msg_1", "msg_9"),
         "limit=20&order=asc&after=msg_1&before=msg_9"},
        {page(0, PageQuery::Order::asc, ""), "limit=0&order=asc&after="},
        {page(-3, PageQuery::Order::desc, std::nullopt, "a&b=c"),
         "limit=-3&order=desc&before=a%26b%3Dc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        await<ThreadMessageDatas>([&](auto k) { client->threadMessages(c.query, "thread_1", k); });
        // Only the address matters here, so no route is set and the answer is ignored. The await
        // above still has to finish first, so that the request is already in the log.
        EXPECT_EQ(server.requests().back().target,
                  GetParam().target("/v1/threads/thread_1/messages", c.items));
    }
}

TEST_P(AssistantsOperationsTest, AnswersThatAreNotTheRecordFail) {
    struct AnswerCase {
        std::string body;
        int status;
        const char* expected;  // "api", "decoding" or "status"
    };
    // The third case shows that an error object is recognised even under status 200, ahead of a
    // decoding failure. The last shows the reverse: a failing status whose body is not an error
    // object is reported by status and not as a decoding problem.
    const AnswerCase cases[] = {
        {R"({"data":[]})", 200, "decoding"},  // an object where a list is expected
        {R"({"error":{"message":"No such file"}})", 404, "api"},
        {R"({"error":{"message":"Bad run"}})", 200, "api"},
        {"<html>gateway</html>", 502, "status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        server.route("GET", GetParam().wirePath("/v1/files"),
                     LoopbackServer::Reply::json(c.body, c.status));
        Awaited<std::vector<FileResult>> answer;
        // Anything printed during the call is captured and dropped. The capture must be closed
        // before the fatal assertion below can return, because GoogleTest allows one stdout
        // capture at a time and a leftover one would break the next.
        testing::internal::CaptureStdout();
        client->files(answer.completion());
        const auto result = answer.get();
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(result.isSuccess());
        const std::string kind = result.errorAs<APIErrorResponse>()  ? "api"
                                 : result.errorAs<DecodingError>()   ? "decoding"
                                 : result.errorAs<HTTPStatusError>() ? "status"
                                                                     : "other";
        EXPECT_EQ(kind, c.expected);
        // A failed answer must reach the completion once, not once per error found.
        EXPECT_EQ(answer.calls(), 1);
    }
}

// Runs the suite against each back end, under names such as
// BackEnds/AssistantsOperationsTest.IdsStayInsideTheirSegment/azure.
INSTANTIATE_TEST_SUITE_P(BackEnds, AssistantsOperationsTest, ::testing::ValuesIn(backEnds()),
                         [](const auto& info) { return std::string(info.param.name); });

// Stands outside the parameterised suite because it needs configurations that cannot work: a host
// with a space, an empty host, and a resource name containing a slash.
TEST(AssistantsOperations, AnAddressThatCannotBeFormedSendsNothing) {
    test::SecureLoopback loopback;
    // No redirect address is given, since nothing is expected to pass through this session.
    auto recorder = std::make_shared<test::RecordingSession>(loopback.session);
    OpenAI openai({.token = "t", .host = "bad host", .timeoutInterval = 30}, recorder);
    BuildInAI buildIn({.host = "", .timeoutInterval = 30}, recorder);
    AzureOpenAI azure({.resourceName = "evil.example/", .deployName = "d", .apiVersion = "v"},
                      recorder);
    for (OpenAIProtocol* client :
         std::initializer_list<OpenAIProtocol*>{&openai, &buildIn, &azure}) {
        // Captured by reference and read straight after the call without waiting. That holds only
        // because the failure is reported before the call returns, which is the behaviour under
        // test.
        std::optional<Result<RunResult>> answer;
        const RequestTask task = client->retrieveThreadRun(
            "thread_1", "run_1", [&](Result<RunResult> r) { answer = std::move(r); });
        EXPECT_FALSE(task.wasStarted());
        ASSERT_TRUE(answer) << "reported during the call";
        const auto error = answer->errorAs<APIError>();
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message.starts_with("Bad URL: Scheme:https  Host:"));
        // The leading space and "Path:" pin the start of the path, so azure's message too shows
        // the operation's path without its deployment prefix.
        EXPECT_TRUE(error->message.ends_with(" Path:/v1/threads/thread_1/runs/run_1"));

        // Starts null, so the check below fails if the completion never ran or ran without an
        // error.
        std::exception_ptr receiveError;
        const RequestTask receiving = client->receiveFileContentData(
            "file-1", [](std::span<const std::uint8_t>) { ADD_FAILURE() << "bytes"; },
            [&](std::exception_ptr e) { receiveError = e; });
        EXPECT_FALSE(receiving.wasStarted());
        EXPECT_TRUE(errorAs<APIError>(receiveError)) << "reported during the call";
    }
    // Both ends are checked after all three clients have run: nothing was handed to the transport,
    // and nothing reached the server.
    EXPECT_TRUE(recorder->sent().empty());
    EXPECT_TRUE(loopback.server.requests().empty());
}

}  // namespace
}  // namespace morlane
