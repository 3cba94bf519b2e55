/*
 * Checks embedding queries and replies as JSON, then the vector arithmetic and the bounds-checked
 * element access that come with them. The JSON tests decode literals into records, write them back
 * and match failures by kind and path. The arithmetic tests run tables of inputs against exact
 * results, with NaN handled apart because it equals nothing, not even itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>

#include "ai-records/Embeddings.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::encodesTo;
using test::expectDecodingFailures;

TEST(EmbeddingsJson, QueryWritesModelAndInputAsOneString) {
    EXPECT_TRUE(encodesTo(EmbeddingsQuery{.model = "text-embedding-ada-002", .input = "The food"},
                          R"({"model":"text-embedding-ada-002","input":"The food"})"));
    // A list of strings is valid JSON but not a valid input for this record, which holds a single
    // string.
    expectDecodingFailures<EmbeddingsQuery>({
        // input as a list
        {R"({"model":"m","input":["a"]})", Kind::typeMismatch, {"input"}},
        // no input
        {R"({"model":"m"})", Kind::keyNotFound, {}},
    });
}

// The whole number 1 among the components checks that integers are accepted as floating-point
// values. The second vector is empty, which is allowed.
constexpr const char* embeddingsReply = R"({
    "object": "list",
    "data": [
        {"object": "embedding", "embedding": [0.0023, -0.0093, 1], "index": 0},
        {"object": "embedding", "embedding": [], "index": 1}
    ],
    "model": "text-embedding-ada-002",
    "usage": {"prompt_tokens": 8, "completion_tokens": 0, "total_tokens": 8}
})";

TEST(EmbeddingsJson, ResultDecodesIgnoringExtraKeysAndRoundTrips) {
    const auto result = decodeJSON<EmbeddingsResult>(embeddingsReply);
    // The outer object key and completion_tokens have no field in the record, so they are skipped
    // on reading and missing from the JSON written below.
    const EmbeddingsResult expected{
        .data = {{.object = "embedding", .embedding = {0.0023, -0.0093, 1.0}, .index = 0},
                 {.object = "embedding", .embedding = {}, .index = 1}},
        .model = "text-embedding-ada-002",
        .usage = {.promptTokens = 8, .totalTokens = 8}};
    EXPECT_EQ(result, expected);
    EXPECT_TRUE(encodesTo(result, R"({"data":[
            {"object":"embedding","embedding":[0.0023,-0.0093,1.0],"index":0},
            {"object":"embedding","embedding":[],"index":1}],
        "model":"text-embedding-ada-002","usage":{"prompt_tokens":8,"total_tokens":8}})"));
    EXPECT_EQ(decodeJSON<EmbeddingsResult>(encodeJSON(result)), result);
}

TEST(EmbeddingsJson, ResultDecodingFailures) {
    // The path goes down through both lists, so a bad component is named by the position of its
    // vector and by its own position in it. Several rows also lack later keys: the one without an
    // index has no usage either, and the error still comes from data, which is read first.
    expectDecodingFailures<EmbeddingsResult>({
        // usage lacks total_tokens
        {R"({"data":[],"model":"m","usage":{"prompt_tokens":1,"completion_tokens":1}})",
         Kind::keyNotFound,
         {"usage"}},
        // embedding without index
        {R"({"data":[{"object":"embedding","embedding":[1]},{}],"model":"m"})",
         Kind::keyNotFound,
         {"data", "Index 0"}},
        // a component that is not a number
        {R"({"data":[{"object":"embedding","embedding":[1,"2"],"index":0}]})",
         Kind::typeMismatch,
         {"data", "Index 0", "embedding", "Index 1"}},
        // a null component
        {R"({"data":[{"object":"e","embedding":[null],"index":0}]})",
         Kind::valueNotFound,
         {"data", "Index 0", "embedding", "Index 0"}},
        // data read before model
        {R"({"model":"m","usage":{}})", Kind::keyNotFound, {}},
        // usage null
        {R"({"data":[],"model":"m","usage":null})", Kind::valueNotFound, {"usage"}},
    });
}

TEST(EmbeddingsJson, NonFiniteComponentFailsEncoding) {
    // JSON has no number for NaN, so encoding must fail instead of writing something a reader
    // could not parse.
    const EmbeddingsResult result{
        .data = {{.object = "embedding", .embedding = {1.0, NAN}, .index = 0}}, .model = "m"};
    try {
        // The call is made for its exception alone. If it returns, the next line records the
        // failure.
        toJson(result);
        ADD_FAILURE() << "encoded a NaN";
    } catch (const EncodingError& e) {
        // Encoding errors name the place in the same form as decoding errors: the NaN is the
        // second component of the first vector.
        EXPECT_EQ(e.codingPath(),
                  (std::vector<std::string>{"data", "Index 0", "embedding", "Index 1"}));
    }
}

// Exact IEEE results: every expected value is compared bit for bit (NaN by
// being NaN), because these are what the operations promise, not estimates.
TEST(VectorMath, CosineOperationsGiveExactValues) {
    struct Case {
        std::vector<double> a, b;
        double similarity, difference;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Similarity is the dot product divided by the product of the norms, and difference is 1 minus
    // similarity. For {3, 4} with itself that is 25 / (5 * 5) = 1, so the difference is 0. For {1,
    // 1} with {1} it is 1 / (sqrt(2) * 1), about 0.707. An empty or all-zero vector has norm 0 and
    // gives 0 / 0, which is NaN.
    const Case cases[] = {
        {{1, 0}, {0, 1}, 0.0, 1.0},
        {{3, 4}, {3, 4}, 1.0, 0.0},
        {{1, 0}, {-1, 0}, -1.0, 2.0},
        // The dot product covers the common prefix, each norm its whole array.
        {{1, 1}, {1}, 0.7071067811865475, 1.0 - 0.7071067811865475},
        {{1}, {1, 1}, 0.7071067811865475, 1.0 - 0.7071067811865475},
        {{}, {}, nan, nan},
        {{0, 0}, {1, 2}, nan, nan},
        {{1, 2}, {}, nan, nan},
        // Each product rounded, then summed in index order from 0.0.
        {{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}, 0.9746318461970762, 0.025368153802923787},
        // Here a fused multiply-add would give 0.85749292571254421.
        {{0.1, 0.1}, {0.1, 0.4}, 0.8574929257125441, 0.1425070742874559},
    };
    for (const auto& c : cases) {
        const double similarity = Vector::cosineSimilarity(c.a, c.b);
        const double difference = Vector::cosineDifference(c.a, c.b);
        // With 17 significant digits two different doubles never print alike, so a mismatch in the
        // last bit shows in the message.
        SCOPED_TRACE(::testing::Message()
                     << std::setprecision(17) << "a size " << c.a.size() << ", b size "
                     << c.b.size() << ": got " << similarity << " and " << difference);
        // EXPECT_EQ would fail even for the right answer here, because NaN does not compare equal
        // to NaN. A NaN similarity must also make the difference NaN.
        if (std::isnan(c.similarity)) {
            EXPECT_TRUE(std::isnan(similarity)) << similarity;
            EXPECT_TRUE(std::isnan(difference)) << difference;
        } else {
            EXPECT_EQ(similarity, c.similarity);
            EXPECT_EQ(difference, c.difference);
        }
    }
}

TEST(VectorMath, SafeElementNeverFails) {
    const std::vector<std::string> words = {"a", "b"};
    const std::vector<std::string> none;
    // Rows point at the two vectors above, which must stay alive while the table is in use.
    struct Case {
        const std::vector<std::string>* array;
        std::int64_t index;
        std::optional<std::string> expected;
    };
    // The index is signed, so negative values must be rejected and not wrapped into a large
    // unsigned position. With two words, 0 and 1 are valid and 2 is the first index past the end.
    // The two extreme values check that no arithmetic on the index brings it back into range.
    const Case cases[] = {
        {&words, 0, "a"},
        {&words, 1, "b"},
        {&words, 2, std::nullopt},
        {&words, -1, std::nullopt},
        {&words, std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {&words, std::numeric_limits<std::int64_t>::max(), std::nullopt},
        {&none, 0, std::nullopt},
        {&none, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(safeElement(*c.array, c.index), c.expected) << "index " << c.index;
    }
}

}  // namespace
}  // namespace morlane
