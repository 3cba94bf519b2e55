/*
 * Checks the JSON form of text edit queries and replies, in both directions. A query's keys equal
 * its field names, so topP stays in camel case, while the usage keys of a reply are in snake case.
 * Decoding skips keys that a record has no field for, and such keys are gone once the record is
 * written again. The failure tables fix the error kind, the path and, through inputs with two
 * faults, the reading order.
 */
#include <gtest/gtest.h>

#include "ai-records/Edits.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::encodesTo;
using test::expectDecodingFailures;

TEST(EditsQueryJson, KeysAreFieldNamesAndAbsentSettingsAreLeftOut) {
    const EditsQuery withoutInput{
        .model = "text-davinci-edit-001", .instruction = "Fix the spelling", .topP = 0.5};
    EXPECT_TRUE(encodesTo(withoutInput,
                          R"({"model":"text-davinci-edit-001","instruction":"Fix the spelling",
                      "topP":0.5})"));

    // Temperature is 0.0 to show that a setting is written because it has a value, even when that
    // value is zero.
    const EditsQuery full{.model = "m",
                          .input = "teh cat",
                          .instruction = "fix",
                          .n = 2,
                          .temperature = 0.0,
                          .topP = 1.0};
    const char* fullJson =
        R"({"model":"m","input":"teh cat","instruction":"fix","n":2,"temperature":0.0,
            "topP":1.0})";
    EXPECT_TRUE(encodesTo(full, fullJson));
    EXPECT_TRUE(encodesTo(decodeJSON<EditsQuery>(fullJson), fullJson));
}

TEST(EditsQueryJson, SnakeCaseTopPIsNotRead) {
    // The snake case key is skipped like an unknown one, without an error, so a caller that uses
    // it gets no topP. The null input counts as absent.
    const auto query =
        decodeJSON<EditsQuery>(R"({"model":"m","instruction":"i","top_p":0.5,"input":null})");
    EXPECT_FALSE(query.topP.has_value());
    EXPECT_FALSE(query.input.has_value());
}

TEST(EditsQueryJson, DecodingFailures) {
    // A fraction in n is corrupted data, while a number given as text is a type mismatch: "0.5" is
    // not converted.
    expectDecodingFailures<EditsQuery>({
        // no instruction
        {R"({"model":"m","input":"x"})", Kind::keyNotFound, {}},
        // input read before instruction
        {R"({"model":"m","input":3})", Kind::typeMismatch, {"input"}},
        // n not whole
        {R"({"model":"m","instruction":"i","n":2.5})", Kind::dataCorrupted, {"n"}},
        // topP as text
        {R"({"model":"m","instruction":"i","topP":"0.5"})", Kind::typeMismatch, {"topP"}},
    });
}

TEST(EditsResultJson, DecodesIgnoringIdAndRoundTrips) {
    const char* reply = R"({"id":"edit-1","object":"edit","created":1589478378,
        "choices":[{"text":"the cat","index":0,"finish_reason":"stop"}],
        "usage":{"prompt_tokens":25,"completion_tokens":32,"total_tokens":57}})";
    const auto result = decodeJSON<EditsResult>(reply);
    // The record has no place for the reply's id or the choice's finish_reason, so neither is
    // expected here nor in the JSON written below.
    const EditsResult expected{
        .object = "edit",
        .created = 1589478378.0,
        .choices = {{.text = "the cat", .index = 0}},
        .usage = {.promptTokens = 25, .completionTokens = 32, .totalTokens = 57}};
    EXPECT_EQ(result, expected);
    EXPECT_TRUE(encodesTo(result, R"({"object":"edit","created":1589478378.0,
        "choices":[{"text":"the cat","index":0}],
        "usage":{"prompt_tokens":25,"completion_tokens":32,"total_tokens":57}})"));
    EXPECT_EQ(decodeJSON<EditsResult>(encodeJSON(result)), result);
}

TEST(EditsResultJson, DecodingFailures) {
    // Usage must be present here, so a missing one and a null one both fail, each with its own
    // kind. In the fourth row the empty usage is faulty too, but choices are read first and the
    // missing index is reported. The last row lacks choices and usage as well, yet fails at
    // created.
    expectDecodingFailures<EditsResult>({
        // usage is required
        {R"({"object":"edit","created":1,"choices":[]})", Kind::keyNotFound, {}},
        // usage null
        {R"({"object":"edit","created":1,"choices":[],"usage":null})",
         Kind::valueNotFound,
         {"usage"}},
        // usage lacks total_tokens
        {R"({"object":"edit","created":1,"choices":[],
             "usage":{"prompt_tokens":1,"completion_tokens":1}})",
         Kind::keyNotFound,
         {"usage"}},
        // choice without index
        {R"({"object":"edit","created":1,"choices":[{"text":"a"}],"usage":{}})",
         Kind::keyNotFound,
         {"choices", "Index 0"}},
        // created as text
        {R"({"object":"edit","created":"1"})", Kind::typeMismatch, {"created"}},
    });
}

}  // namespace
}  // namespace morlane
