/*
 * Pins the JSON form of the model query, of a single model and of the model list. One sample reply
 * is decoded, compared with a record built by hand and encoded again, and the failure tables then
 * check error kinds and paths. On the wire the owner is owned_by, while the member is ownedBy.
 */
#include <gtest/gtest.h>

#include "ai-records/Models.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::encodesTo;
using test::expectDecodingFailures;

TEST(ModelsJson, QueryHasAJsonFormAnyway) {
    EXPECT_TRUE(encodesTo(ModelQuery{"gpt-4"}, R"({"model":"gpt-4"})"));
    EXPECT_EQ(decodeJSON<ModelQuery>(R"({"model":"gpt-4"})"), ModelQuery{"gpt-4"});
}

// The two entries differ on purpose: only the first has created. The record has no such member, so
// both must decode alike.
constexpr const char* modelsReply = R"({"object":"list","data":[
    {"id":"gpt-4","object":"model","created":1687882411,"owned_by":"openai"},
    {"id":"whisper-1","object":"model","owned_by":"openai-internal"}]})";

TEST(ModelsJson, ListDecodesOwnedByAndRoundTrips) {
    const auto models = decodeJSON<ModelsResult>(modelsReply);
    const ModelsResult expected{
        .data = {{.id = "gpt-4", .object = "model", .ownedBy = "openai"},
                 {.id = "whisper-1", .object = "model", .ownedBy = "openai-internal"}},
        .object = "list"};
    EXPECT_EQ(models, expected);
    // Not the sample reply again: created is gone, and data now comes before object, because keys
    // are written in the order of the record's table and not in the order they were read.
    EXPECT_TRUE(encodesTo(models, R"({"data":[
        {"id":"gpt-4","object":"model","owned_by":"openai"},
        {"id":"whisper-1","object":"model","owned_by":"openai-internal"}],"object":"list"})"));
    EXPECT_EQ(decodeJSON<ModelsResult>(encodeJSON(models)), models);
}

TEST(ModelsJson, OrderOfModelsCountsForEquality) {
    const auto models = decodeJSON<ModelsResult>(modelsReply);
    ModelsResult reversed = models;
    // The two models have different ids, so the swap really changes the list.
    std::swap(reversed.data[0], reversed.data[1]);
    EXPECT_NE(models, reversed);
}

TEST(ModelsJson, DecodingFailures) {
    // The first case has an owner under the member's name, which counts as an unknown key. The
    // required owned_by is then missing, and the path is empty because the outermost object lacks
    // it.
    expectDecodingFailures<ModelResult>({
        // camelCase ownedBy is not the key
        {R"({"id":"m","object":"model","ownedBy":"me"})", Kind::keyNotFound, {}},
        // owned_by null
        {R"({"id":"m","object":"model","owned_by":null})", Kind::valueNotFound, {"owned_by"}},
        // id as number
        {R"({"id":4,"object":"model","owned_by":"me"})", Kind::typeMismatch, {"id"}},
    });
    // A single bad element fails the whole list instead of being skipped. In the second case both
    // keys are at fault, data by its type and object by its absence, and the error names data
    // because it is read first.
    expectDecodingFailures<ModelsResult>({
        // one model without owned_by fails the list
        {R"({"object":"list","data":[{"id":"a","object":"model","owned_by":"x"},
                                     {"id":"b","object":"model"}]})",
         Kind::keyNotFound,
         {"data", "Index 1"}},
        // data read before object
        {R"({"data":{}})", Kind::typeMismatch, {"data"}},
        // no object
        {R"({"data":[]})", Kind::keyNotFound, {}},
    });
}

}  // namespace
}  // namespace morlane
