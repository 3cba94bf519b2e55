/*
 * Runs the BuildInAI client against a loopback server and checks its addresses, its headers and
 * the failures it reports. For each request the client encrypts a fresh token with the public key
 * from its configuration; the tests own the matching key pair and decrypt the token to read the
 * record inside. The configured server name travels in that record and leaves the address alone.
 * When no token can be made, the error comes back through the callbacks during the call and
 * nothing is sent.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "TestKeyPair.h"
#include "ai-client/BuildInAI.h"
#include "ai-client/BuildInToken.h"
#include "ai-client/ProductInfo.h"

namespace morlane {
namespace {

using test::helloQuery;
using test::LoopbackServer;
using test::StreamRecorder;
using test::TestKeyPair;

// Leaves out id, object and created, so the decoder has to manage without them. The content is
// pasted in as it is, and a quote or backslash in it would break the JSON.
std::string bareChunk(std::string_view content) {
    return R"({"model":"m","choices":[{"index":0,"delta":{"content":")" + std::string(content) +
           R"("}}]})";
}

class BuildInAIClientTest : public ::testing::Test {
protected:
    // Points the client at the loopback server and gives it the public half of the key pair that
    // decryptToken uses.
    BuildInAI::Configuration configuration(BuildInServer server = BuildInServer::azure_ja) {
        return {.host = loopback.server.hostAndPort(),
                .timeoutInterval = 30,
                .server = server,
                .publicKey = TestKeyPair::shared().publicKeyPem()};
    }

    test::SecureLoopback loopback;
    LoopbackServer& server = loopback.server;
};

TEST_F(BuildInAIClientTest, AStreamedChatReplyArrivesWithAFreshTokenPerRequest) {
    const std::string first = "data: " + bareChunk("Hello") + "\n\n";
    const std::size_t cut = first.find("lo\"");  // inside the chunk's text
    // The first piece ends after "Hel"; the second starts with "lo" and also carries the whole
    // next event. The client must join one event from two pieces and split two events out of one
    // piece.
    server.route("POST", "/v1/chat/completions",
                 LoopbackServer::Reply::events(
                     {first.substr(0, cut), first.substr(cut) + "data: " + bareChunk("!") + "\n\n",
                      "data: [DONE]\n\n"}));
    BuildInAI client(configuration(), loopback.session);
    StreamRecorder<ChatStreamResult> one, two;
    client.chatsStream(helloQuery(), one.onResult(), one.onComplete());
    client.chatsStream(helloQuery(), two.onResult(), two.onComplete());
    ASSERT_TRUE(one.waitForCompletion() && two.waitForCompletion());

    ASSERT_EQ(one.chunks().size(), 2u);
    EXPECT_EQ(one.chunks()[0].choices.at(0).delta.content, "Hello");
    EXPECT_EQ(one.chunks()[1].choices.at(0).delta.content, "!");
    EXPECT_EQ(one.completionError(), nullptr);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.target, "/v1/chat/completions");
        EXPECT_EQ(r.header("content-type"), "application/json");
        EXPECT_EQ(r.header("http-referer"), productWebAddress);
        EXPECT_EQ(r.header("x-title"), "Morlane");
        EXPECT_EQ(r.header("openai-beta"), "assistants=v1");
        // The token starts after the 7 characters of "Bearer ".
        const std::string authorization = r.header("authorization");
        ASSERT_TRUE(authorization.starts_with("Bearer "));
        const auto token = TestKeyPair::shared().decryptToken(authorization.substr(7));
        ASSERT_TRUE(token) << "the server can read the token";
        const auto record = parseJson(*token);
        EXPECT_EQ(record["server"], "azure_ja");
        EXPECT_EQ(record["source"], "Morlane");
        EXPECT_EQ(record["version"], 3);
    }
    // The same client sent the same query twice, so a token made once and reused would fail here.
    EXPECT_NE(requests[0].header("authorization"), requests[1].header("authorization"));
}

TEST_F(BuildInAIClientTest, AnswersAreNotPrintedAndTextComesAsIs) {
    server.route("GET", "/v1/models", LoopbackServer::Reply::json("not json at all"));
    BuildInAI client(configuration(), loopback.session);
    test::Awaited<ModelsResult> answer;
    testing::internal::CaptureStdout();
    client.models(answer.completion());
    const auto result = answer.get();
    // Reading the captured text also restores stdout, so it has to come before an ASSERT that
    // could leave the test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(result.isSuccess());
    EXPECT_TRUE(test::errorAs<DecodingError>(result.error()));
}

TEST_F(BuildInAIClientTest, WithoutAKeyNothingIsSent) {
    auto settings = configuration();
    // Only the key is missing. The host still leads to the running server, so its empty request
    // list shows that the client held the request back.
    settings.publicKey.clear();
    BuildInAI client(settings, loopback.session);
    std::exception_ptr streamError;
    int onResults = 0;
    client.chatsStream(
        helloQuery(), [&](Result<ChatStreamResult>) { ++onResults; },
        [&](std::exception_ptr error) { streamError = error; });
    // Read straight after the call with no wait, which works only because the completion has
    // already run.
    EXPECT_TRUE(test::errorAs<BuildInTokenError>(streamError)) << "reported during the call";
    EXPECT_EQ(onResults, 0);

    std::optional<Result<ModelsResult>> single;
    client.models([&](Result<ModelsResult> r) { single = std::move(r); });
    ASSERT_TRUE(single);
    EXPECT_TRUE(single->errorAs<BuildInTokenError>());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(client.streamingSessions().empty());
}

TEST_F(BuildInAIClientTest, TheHostIsUsedExactlyAsStored) {
    // No public key is set, as forming an address needs no token.
    BuildInAI::Configuration settings{.host = "ai.example.test", .timeoutInterval = 60};
    EXPECT_EQ(BuildInAI(settings, loopback.session).buildURL("/v1/chat/completions"),
              "https://ai.example.test/v1/chat/completions");
    for (const std::string host : {" ai.example.test ", ""}) {
        settings.host = host;
        BuildInAI client(settings, loopback.session);
        try {
            client.buildURL("/v1/models");
            ADD_FAILURE() << "'" << host << "' formed an address";
        } catch (const APIError& error) {
            // The spaces around the first host are not trimmed and show up in the message. For the
            // empty host, "Host:" is followed directly by " Path:".
            EXPECT_EQ(error.message, "Bad URL: Scheme:https  Host:" + host + " Path:/v1/models");
        }
    }
}

TEST_F(BuildInAIClientTest, RoutesDoNotChangeAddresses) {
    // The two clients differ only in the server name, which goes into the token's record and not
    // into the address.
    BuildInAI us(configuration(BuildInServer::azure_us), loopback.session);
    BuildInAI openai(configuration(BuildInServer::openai), loopback.session);
    EXPECT_EQ(us.buildURL("/v1/models"), openai.buildURL("/v1/models"));
}

TEST(BuildInAIClient, ATokenTextInfluencesNothing) {
    const auto session = std::make_shared<CurlURLSession>();
    const BuildInAI a("anything", session), b("", session);
    EXPECT_EQ(a.configuration(), b.configuration());
    // These are the defaults that remain when a client is built from a token text, whatever that
    // text is, even an empty one.
    EXPECT_EQ(a.configuration().timeoutInterval, 60);
    EXPECT_EQ(a.configuration().server, BuildInServer::default_);
}

}  // namespace
}  // namespace morlane
