/*
 * Checks how chat replies, whole and streamed, are read from JSON and written back. A test parses
 * literal text with decodeJSON, looks at fields or compares records, and passes a record to
 * encodesTo with the JSON it should give. The failure tests hand expectDecodingFailures a table of
 * input text, error kind and key path, where a list position appears as "Index 0". The tests share
 * no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "ai-records/ChatResult.h"
#include "ai-records/ChatStreamResult.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::encodesTo;

TEST(ChatStreamResult, TypicalChunksDecode) {
    const auto first = decodeJSON<ChatStreamResult>(
        R"({"id":"c1","object":"chat.completion.chunk","created":1700000000,"model":"gpt-4",
            "choices":[{"index":0,"delta":{"role":"assistant","content":""},"finish_reason":null}]})");
    EXPECT_EQ(first.created, 1700000000.0);
    // ASSERT stops the test here on a wrong size, because the lines below index choices[0].
    ASSERT_EQ(first.choices.size(), 1u);
    EXPECT_EQ(first.choices[0].delta.role, Chat::Role::assistant);
    // An empty string counts as present content: an optional without a value would not equal it.
    EXPECT_EQ(first.choices[0].delta.content, "");
    EXPECT_FALSE(first.choices[0].finishReason.has_value());

    // This chunk has no id, object or created and still decodes, so a streamed chunk needs only
    // model and choices at its top level.
    const auto last = decodeJSON<ChatStreamResult>(
        R"({"model":"gpt-4","choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})");
    EXPECT_EQ(last.choices[0].delta, ChatStreamResult::Choice::Delta{});
    EXPECT_EQ(last.choices[0].finishReason, "stop");
    // The empty delta is written as {} rather than dropped, while the absent id, object and
    // created leave no keys behind.
    EXPECT_TRUE(encodesTo(
        last, R"({"model":"gpt-4","choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})"));
}

TEST(ChatStreamResult, DeltaWritesRoleBeforeContentAndDropsNulls) {
    // The input puts content ahead of role, sets name to null and adds a usage key. The output has
    // role first and neither name nor usage. The lone "{" in arguments is a piece of text that is
    // carried along, not parsed.
    const auto chunk = decodeJSON<ChatStreamResult>(
        R"({"model":"m","choices":[{"index":1,"delta":{"content":"x","role":"user","name":null,
            "function_call":{"arguments":"{"}}}],"usage":{"ignored":true}})");
    EXPECT_TRUE(
        encodesTo(chunk, R"({"model":"m","choices":[{"index":1,"delta":{"role":"user","content":"x",
        "function_call":{"arguments":"{"}}}]})"));
    // A null content reads as no value, unlike the empty string in the typical first chunk.
    EXPECT_EQ(decodeJSON<ChatStreamResult>(
                  R"({"model":"m","choices":[{"index":0,"delta":{"content":null}}]})")
                  .choices[0]
                  .delta.content,
              std::nullopt);
    EXPECT_TRUE(decodeJSON<ChatStreamResult>(R"({"model":"m","choices":[]})").choices.empty());
}

TEST(ChatStreamResult, EqualityCountsOptionalIdentity) {
    const auto a = decodeJSON<ChatStreamResult>(R"({"model":"m","choices":[]})");
    const auto b = decodeJSON<ChatStreamResult>(R"({"id":"x","model":"m","choices":[]})");
    EXPECT_NE(a, b);
    // A null id and a missing id both read as no value, so the two records are equal.
    EXPECT_EQ(a, decodeJSON<ChatStreamResult>(R"({"id":null,"model":"m","choices":[]})"));
}

TEST(ChatStreamResult, DecodingFailures) {
    // A missing key is reported at the object that lacks it, so a missing top-level key gives an
    // empty path. A bad value is reported at its own key: the role "bot" is text but names no
    // known role, which makes it corrupted data and not a type mismatch.
    test::expectDecodingFailures<ChatStreamResult>({
        {R"({"choices":[]})", Kind::keyNotFound, {}},
        {R"({"model":"m"})", Kind::keyNotFound, {}},
        {R"({"model":"m","choices":[{"index":0,"delta":{"role":"bot"}}]})",
         Kind::dataCorrupted,
         {"choices", "Index 0", "delta", "role"}},
        {R"({"model":"m","choices":[{"index":0}]})", Kind::keyNotFound, {"choices", "Index 0"}},
        {R"({"model":"m","choices":[{"index":"0","delta":{}}]})",
         Kind::typeMismatch,
         {"choices", "Index 0", "index"}},
        {R"({"created":"now","model":"m","choices":[]})", Kind::typeMismatch, {"created"}},
    });
}

TEST(ChatResult, DecodesAndRoundTrips) {
    const char* json = R"({"id":"r","object":"chat.completion","created":1700000000,"model":"gpt-4",
        "choices":[{"index":0,"message":{"role":"assistant","content":"Hello"},"finish_reason":"stop"}],
        "usage":{"prompt_tokens":5,"completion_tokens":1,"total_tokens":6}})";
    const auto result = decodeJSON<ChatResult>(json);
    EXPECT_EQ(result.created, 1700000000.0);
    EXPECT_EQ(result.choices[0].message.content, ChatContent::string("Hello"));
    // The order is prompt, completion and total tokens, so 5 + 1 = 6.
    EXPECT_EQ(result.usage, (ChatResult::Usage{5, 1, 6}));
    EXPECT_TRUE(encodesTo(
        result, R"({"id":"r","object":"chat.completion","created":1700000000.0,"model":"gpt-4",
        "choices":[{"index":0,"message":{"role":"assistant","content":"Hello"},"finish_reason":"stop"}],
        "usage":{"prompt_tokens":5,"completion_tokens":1,"total_tokens":6}})"));
    // A whole reply may also lack usage, and created accepts a fraction such as 1.5.
    EXPECT_FALSE(
        decodeJSON<ChatResult>(R"({"id":"r","object":"o","created":1.5,"model":"m","choices":[]})")
            .usage.has_value());
}

TEST(ChatResult, DecodingFailures) {
    // Unlike a streamed chunk, a whole reply must have object: the first row lacks only that key
    // and fails.
    test::expectDecodingFailures<ChatResult>({
        {R"({"id":"r","created":1,"model":"m","choices":[]})", Kind::keyNotFound, {}},
        {R"({"id":"r","object":"o","created":1,"model":"m","choices":[],
            "usage":{"prompt_tokens":1,"completion_tokens":1}})",
         Kind::keyNotFound,
         {"usage"}},
        {R"({"id":"r","object":"o","created":1,"model":"m","choices":[{"index":0,"message":{"role":"x",
            "content":"a"}}]})",
         Kind::dataCorrupted,
         {"choices", "Index 0", "message", "role"}},
    });
}

}  // namespace
}  // namespace morlane
