// An AI server that means harm: compressed answers that unfold into
// gigabytes, and streams that drip bytes without ever completing an event.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ai-client/ResponseLimits.h"
#include "ai-client/ResponseTooLargeError.h"
#include "platform/TransportError.h"
#include "tests/ai-client/ClientTestSupport.h"
#include "tests/support/GzipBlocks.h"

namespace morlane {
namespace {

using test::compressedReply;
using test::gzipBlocks;
using test::LoopbackServer;
using test::SecureLoopback;
using test::StreamRecorder;

constexpr std::size_t mebibyte = std::size_t{1} << 20;

// What an error says of itself, for the message of a failed check.
std::string describe(std::exception_ptr error) {
    if (!error) return "no error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an error that is no exception";
    }
}

std::unique_ptr<OpenAI> clientOf(SecureLoopback& loopback, double timeoutSeconds = 30) {
    return std::make_unique<OpenAI>(OpenAI::Configuration{.token = "sk-test",
                                                          .host = loopback.server.hostAndPort(),
                                                          .timeoutInterval = timeoutSeconds},
                                    loopback.session);
}

// ---- answers that unfold past their limit ----------------------------------

// A JSON answer of 256 MiB of white space that crosses the wire as a few
// dozen KiB: the client stops at its limit for answers, long before the
// server has sent it all.
TEST(HostileServerTest, ACompressedAnswerPastTheLimitStopsTheTransferWithItsOwnError) {
    SecureLoopback loopback;
    const auto blocks = gzipBlocks("{\"id\":\"c\"," + std::string(4 * mebibyte, ' '),
                                   std::string(4 * mebibyte, ' '));
    // 256 MiB in all: enough copies that a client which stopped at its limit
    // is seen to go while the server is still sending.
    const std::size_t copies = 64;
    ASSERT_LT(blocks.opening.size() + copies * blocks.repeated.size(), maxAnswerBytes / 8)
        << "the bomb must be small on the wire";
    // The server goes on sending until the client goes, however long a slow
    // machine takes to decode as far as the limit.
    auto reply = compressedReply(blocks, copies, "application/octet-stream");
    reply.repeatLastPiece = true;
    loopback.server.route("POST", "/v1/chat/completions", std::move(reply));
    auto client = clientOf(loopback);

    test::Awaited<ChatResult> answer;
    client->chats(test::helloQuery(), answer.completion());
    const auto result = answer.get();

    ASSERT_FALSE(result.isSuccess());
    const auto error = test::errorAs<ResponseTooLargeError>(result.error());
    ASSERT_TRUE(error) << describe(result.error());
    EXPECT_EQ(error->limit(), maxAnswerBytes);
    EXPECT_STREQ(error->what(), "The server's answer was larger than 8 MiB and was stopped.");
    // The server saw the client go while it still had copies to send.
    EXPECT_TRUE(loopback.server.waitForDisconnect());
}

// A stream of valid events padded with comment lines, 16 MiB per block: the
// reply runs until its generous limit, then stops with the same error.
TEST(HostileServerTest, ACompressedStreamPastItsLimitStopsAfterTheEventsBeforeIt) {
    SecureLoopback loopback;
    std::string unit;
    for (int i = 0; i < 16; ++i)
        unit += ": " + std::string(mebibyte - 3, 'x') + "\n" + test::event(test::chunk("tok"));
    const auto blocks = gzipBlocks(unit, unit);
    // 4 GiB in all, so the server is still sending when the client stops.
    const std::size_t copies = 256;
    ASSERT_LT(blocks.opening.size() + copies * blocks.repeated.size(), 8 * mebibyte)
        << "the bomb must be small on the wire";
    // Sent until the client goes, however slowly it reaches its limit.
    auto reply = compressedReply(blocks, copies, "text/event-stream");
    reply.repeatLastPiece = true;
    loopback.server.route("POST", "/v1/chat/completions", std::move(reply));
    auto client = clientOf(loopback);

    StreamRecorder<ChatStreamResult> recorder;
    client->chatsStream(test::helloQuery(), recorder.onResult(), recorder.onComplete());
    ASSERT_TRUE(recorder.waitForCompletion());

    const auto error = test::errorAs<ResponseTooLargeError>(recorder.completionError());
    ASSERT_TRUE(error) << describe(recorder.completionError());
    EXPECT_EQ(error->limit(), maxStreamBytes);
    EXPECT_TRUE(recorder.errors().empty());
    // Every event up to the limit came through, none of those past it.
    const std::size_t eventsWithinLimit = 16 * (maxStreamBytes / unit.size());
    EXPECT_GE(recorder.chunks().size(), eventsWithinLimit);
    EXPECT_LT(recorder.chunks().size(), eventsWithinLimit + 16);
    EXPECT_TRUE(loopback.server.waitForDisconnect());
}

// The limit is on what the body decodes to, compressed or not, and an answer
// of exactly the limit is still an answer.
TEST(HostileServerTest, TheTransportTakesABodyUpToItsLimitAndNotOneByteMore) {
    struct Case {
        const char* name;
        std::size_t bodyBytes;
        std::optional<std::size_t> limit;
        bool taken;
    };
    const Case cases[] = {
        {"no limit", 300'000, std::nullopt, true},  {"below the limit", 299'999, 300'000, true},
        {"at the limit", 300'000, 300'000, true},   {"one byte past it", 300'001, 300'000, false},
        {"far past it", 3'000'000, 300'000, false},
    };
    SecureLoopback loopback;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loopback.server.route("GET", "/body",
                              LoopbackServer::Reply::json(std::string(c.bodyBytes, 'a')));
        URLRequest request{.url = loopback.server.baseUrl() + "/body"};
        request.maxResponseBytes = c.limit;
        auto done =
            std::make_shared<std::promise<std::pair<std::optional<Bytes>, std::exception_ptr>>>();
        auto future = done->get_future();
        loopback.session
            ->dataTask(std::move(request),
                       [done](std::optional<Bytes> body, std::optional<HTTPResponse>,
                              std::exception_ptr error) {
                           done->set_value({std::move(body), std::move(error)});
                       })
            ->resume();
        ASSERT_EQ(future.wait_for(test::answerLimit), std::future_status::ready);
        const auto [body, error] = future.get();
        if (c.taken) {
            EXPECT_FALSE(error);
            ASSERT_TRUE(body);
            EXPECT_EQ(body->size(), c.bodyBytes);
        } else {
            EXPECT_FALSE(body);
            const auto tooLarge = test::errorAs<ResponseTooLargeError>(error);
            ASSERT_TRUE(tooLarge);
            EXPECT_EQ(tooLarge->limit(), *c.limit);
        }
    }
}

// ---- streams that never complete an event ----------------------------------

// The idle time-out of a stream counts from its last complete event: events
// that keep coming keep it alive however long it runs, bytes that never make
// an event do not.
TEST(HostileServerTest, AStreamIsIdleFromItsLastCompleteEventNotItsLastByte) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        bool repeatLastPiece;
        bool timesOut;
        std::size_t chunks;
    };
    // Each piece follows the one before after a short pause (15 ms), so 150
    // pieces take longer than the 1.5 s the client waits; a pause between two
    // events on a loaded machine stays far below it.
    std::vector<std::string> steadyEvents;
    for (int i = 0; i < 150; ++i) steadyEvents.push_back(test::event(test::chunk("t")));
    const Case cases[] = {
        {"events that keep coming", steadyEvents, false, false, 150},
        {"a byte at a time after one event", {test::event(test::chunk("t")), "."}, true, true, 1},
        {"comment lines only", {": still here\n"}, true, true, 0},
        {"half an event, then a space at a time", {"data: {\"id\":", " "}, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecureLoopback loopback;
        auto reply = LoopbackServer::Reply::events(c.pieces);
        reply.repeatLastPiece = c.repeatLastPiece;
        loopback.server.route("POST", "/v1/chat/completions", reply);
        auto client = clientOf(loopback, /*timeoutSeconds=*/1.5);

        StreamRecorder<ChatStreamResult> recorder;
        client->chatsStream(test::helloQuery(), recorder.onResult(), recorder.onComplete());
        ASSERT_TRUE(recorder.waitForCompletion());

        const auto transport = test::errorAs<TransportError>(recorder.completionError());
        if (c.timesOut) {
            ASSERT_TRUE(transport) << describe(recorder.completionError());
            EXPECT_EQ(transport->kind(), TransportError::Kind::timedOut);
            EXPECT_TRUE(loopback.server.waitForDisconnect());
        } else {
            EXPECT_FALSE(recorder.completionError());
        }
        EXPECT_EQ(recorder.chunks().size(), c.chunks);
    }
}

// A single answer keeps the old rule: any byte that arrives is activity, so
// a slow but steady answer is read to its end.
TEST(HostileServerTest, ASingleAnswerIsIdleFromItsLastByte) {
    SecureLoopback loopback;
    // Padded with white space so that, a byte every 15 ms, it takes longer
    // in all than the 1.5 s time-out.
    const std::string body =
        R"({"id":"c","object":"chat.completion","created":1,"model":"m","choices":[]})" +
        std::string(100, ' ');
    std::vector<std::string> pieces;
    for (char c : body) pieces.emplace_back(1, c);
    LoopbackServer::Reply reply;
    reply.pieces = pieces;  // 15 ms apart: longer in all than the time-out
    // A type the server's library does not compress on its own (it would
    // hold the bytes back for its compressor), so each byte leaves at once.
    reply.contentType = "application/octet-stream";
    loopback.server.route("POST", "/v1/chat/completions", reply);
    auto client = clientOf(loopback, /*timeoutSeconds=*/1.5);

    test::Awaited<ChatResult> answer;
    client->chats(test::helloQuery(), answer.completion());
    const auto result = answer.get();
    ASSERT_TRUE(result.isSuccess()) << describe(result.error());
    EXPECT_EQ(result.value().id, "c");
}

}  // namespace
}  // namespace morlane
