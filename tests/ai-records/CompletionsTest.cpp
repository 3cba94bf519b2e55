/*
 * Checks the JSON form of text completion queries and replies. Queries are built as records,
 * compared with the JSON they should write, and read back; replies take the opposite way, from a
 * literal to a record and then to JSON again. The failure tables also fix the order in which keys
 * are read, since some inputs hold two faults and the expected error belongs to the one met first.
 * The only data shared between tests is a constant reply text.
 */
#include <gtest/gtest.h>

#include "ai-records/Completions.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::encodesTo;
using test::expectDecodingFailures;

TEST(CompletionsQueryJson, MinimalQueryWritesModelPromptAndStreamFalse) {
    // Only model and prompt are set. The expected JSON still has stream, because that field has a
    // default of false and is not optional, while the unset optional settings leave no keys.
    const CompletionsQuery query{.model = "text-davinci-003", .prompt = "Once"};
    EXPECT_TRUE(encodesTo(query, R"({"model":"text-davinci-003","prompt":"Once","stream":false})"));
}

TEST(CompletionsQueryJson, FullQueryWritesStreamThirdAndSnakeCaseKeys) {
    // Designated initializers must follow the order in which the fields are declared. Stream is
    // not named here, so its default has to appear in the output between prompt and temperature.
    const CompletionsQuery query{.model = "m",
                                 .prompt = "p",
                                 .temperature = 0.7,
                                 .maxTokens = 16,
                                 .topP = 1.0,
                                 .frequencyPenalty = -0.5,
                                 .presencePenalty = 0.25,
                                 .stop = std::vector<std::string>{"\n", "END"},
                                 .user = "u-1"};
    const char* expected =
        R"({"model":"m","prompt":"p","stream":false,"temperature":0.7,"max_tokens":16,
            "top_p":1.0,"frequency_penalty":-0.5,"presence_penalty":0.25,
            "stop":["\n","END"],"user":"u-1"})";
    EXPECT_TRUE(encodesTo(query, expected));

    // Reading it back gives the same record, which writes the same JSON.
    EXPECT_TRUE(encodesTo(decodeJSON<CompletionsQuery>(expected), expected));
}

TEST(CompletionsQueryJson, StreamingCopyWritesTrueAndLeavesTheCallersQuery) {
    const CompletionsQuery query{.model = "m", .prompt = "p", .user = "u"};
    // The result is a separate record with stream turned on and the other fields kept. The
    // caller's query must stay at false, so that it can still be sent as a plain request.
    const CompletionsQuery copy = streamingCopy(query);
    EXPECT_TRUE(encodesTo(copy, R"({"model":"m","prompt":"p","stream":true,"user":"u"})"));
    EXPECT_FALSE(query.stream);
}

TEST(CompletionsQueryJson, DecodingFailures) {
    // Where a row has two faults, the expected one shows what is read first. The second row lacks
    // prompt and has text for stream, and the missing prompt wins. In the third, stream fails
    // before "hot" is reached, and the number 1 is not taken as true. The value 1.5 for max_tokens
    // is a number but not a whole one, so it is corrupted data and not a type mismatch.
    expectDecodingFailures<CompletionsQuery>({
        // stream is required
        {R"({"model":"m","prompt":"p"})", Kind::keyNotFound, {}},
        // prompt before stream
        {R"({"model":"m","stream":"yes"})", Kind::keyNotFound, {}},
        // stream read before the sampling settings
        {R"({"model":"m","prompt":"p","stream":1,"temperature":"hot"})",
         Kind::typeMismatch,
         {"stream"}},
        // max_tokens not whole
        {R"({"model":"m","prompt":"p","stream":false,"max_tokens":1.5})",
         Kind::dataCorrupted,
         {"max_tokens"}},
        // a stop that is not text
        {R"({"model":"m","prompt":"p","stream":false,"stop":["a",2]})",
         Kind::typeMismatch,
         {"stop", "Index 1"}},
        // prompt as a list
        {R"({"model":"m","prompt":["p"],"stream":false})", Kind::typeMismatch, {"prompt"}},
    });
}

// One reply covers several cases: a logprobs key that the record has no field for, one
// finish_reason with text and one that is null.
constexpr const char* completionReply = R"({
    "id": "cmpl-1", "object": "text_completion", "created": 1589478378,
    "model": "text-davinci-003",
    "choices": [
        {"text": "upon a time", "index": 0, "logprobs": null, "finish_reason": "length"},
        {"text": " there", "index": 1, "finish_reason": null}
    ],
    "usage": {"prompt_tokens": 5, "completion_tokens": 7, "total_tokens": 12}
})";

TEST(CompletionsResultJson, DecodesAReplyAndWritesItBackWithoutNullReasons) {
    const auto result = decodeJSON<CompletionsResult>(completionReply);
    // The second choice leaves finishReason unset, which is how the null in the reply must read.
    const CompletionsResult expected{
        .id = "cmpl-1",
        .object = "text_completion",
        .created = 1589478378.0,
        .model = "text-davinci-003",
        .choices = {{.text = "upon a time", .index = 0, .finishReason = "length"},
                    {.text = " there", .index = 1}},
        .usage =
            CompletionsResult::Usage{.promptTokens = 5, .completionTokens = 7, .totalTokens = 12}};
    EXPECT_EQ(result, expected);
    EXPECT_TRUE(
        encodesTo(result, R"({"id":"cmpl-1","object":"text_completion","created":1589478378.0,
        "model":"text-davinci-003",
        "choices":[{"text":"upon a time","index":0,"finish_reason":"length"},
                   {"text":" there","index":1}],
        "usage":{"prompt_tokens":5,"completion_tokens":7,"total_tokens":12}})"));
    // Encoding drops the null reason and logprobs, yet decoding that shorter text gives an equal
    // record, so nothing the record holds is lost.
    EXPECT_EQ(decodeJSON<CompletionsResult>(encodeJSON(result)), result);
}

TEST(CompletionsResultJson, StreamedChunkWithoutUsageDecodes) {
    const auto chunk = decodeJSON<CompletionsResult>(
        R"({"id":"c","object":"text_completion","created":1.5,"model":"m",
            "choices":[{"text":"x","index":0}]})");
    // In a streamed chunk a missing usage is not an error; the field just stays without a value.
    EXPECT_FALSE(chunk.usage.has_value());
    EXPECT_EQ(chunk.created, 1.5);
}

TEST(CompletionsResultJson, EqualityFollowsEveryField) {
    const auto a = decodeJSON<CompletionsResult>(completionReply);
    EXPECT_EQ(a, decodeJSON<CompletionsResult>(completionReply));

    CompletionsResult reasonGiven = a;
    // The second choice had no reason, so setting one makes an optional with a value face one
    // without.
    reasonGiven.choices[1].finishReason = "stop";
    EXPECT_NE(a, reasonGiven);

    CompletionsResult reordered = a;
    // Both records hold the same two choices, so only their order can make them unequal.
    std::swap(reordered.choices[0], reordered.choices[1]);
    EXPECT_NE(a, reordered);
}

TEST(CompletionsResultJson, DecodingFailures) {
    // The text ends after a comma with its brace still open. A tail must therefore add the
    // remaining keys and the closing brace.
    const char* head = R"({"id":"c","object":"o","created":1,"model":"m",)";
    const auto withTail = [&](std::string tail) { return std::string(head) + tail; };
    const std::string noCompletionTokens =
        withTail(R"("choices":[],"usage":{"prompt_tokens":1,"total_tokens":2}})");
    const std::string indexAsText = withTail(R"("choices":[{"text":"a","index":"0"}]})");
    // Both choices are bad: the first has no text and the second has a number there. Decoding
    // stops at the first, so the path ends in "Index 0" and the kind is a missing key.
    const std::string choiceWithoutText = withTail(R"("choices":[{"index":0},{"text":1}]})");
    const std::string reasonAsNumber =
        withTail(R"("choices":[{"text":"a","index":0,"finish_reason":1}]})");
    // The first row also lacks model and choices, but created is read before them and its error is
    // the one reported. A null in a required key gives valueNotFound with that key in the path,
    // while a missing key gives keyNotFound with the path of the object around it.
    expectDecodingFailures<CompletionsResult>({
        // created as text
        {R"({"id":"c","object":"o","created":"now"})", Kind::typeMismatch, {"created"}},
        // no model
        {R"({"id":"c","object":"o","created":1,"choices":[]})", Kind::keyNotFound, {}},
        // choices null
        {R"({"id":"c","object":"o","created":1,"model":"m","choices":null})",
         Kind::valueNotFound,
         {"choices"}},
        // usage lacks completion_tokens
        {noCompletionTokens, Kind::keyNotFound, {"usage"}},
        // index as text
        {indexAsText, Kind::typeMismatch, {"choices", "Index 0", "index"}},
        // first bad choice is reported
        {choiceWithoutText, Kind::keyNotFound, {"choices", "Index 0"}},
        // finish_reason as number
        {reasonAsNumber, Kind::typeMismatch, {"choices", "Index 0", "finish_reason"}},
    });
}

}  // namespace
}  // namespace morlane
