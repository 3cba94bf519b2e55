/*
 * These tests cover decoding the service's error body and comparing the errors it holds. A good
 * body yields an error whose message also serves as the exception text. A body of another shape
 * must fail with a given kind and a path to the faulty value.
 */
#include <gtest/gtest.h>

#include "ai-records/APIErrorResponse.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;

TEST(APIErrorResponse, DecodesTheServiceErrorBody) {
    // The null type reads as absent, and the keys "code" and "extra" are ignored, so the result
    // equals an error built from the message alone.
    const auto response = decodeJSON<APIErrorResponse>(
        R"({"error":{"message":"Rate limit reached","type":null,"code":"rate_limit"},"extra":1})");
    EXPECT_EQ(response.error, APIError("Rate limit reached"));
    EXPECT_STREQ(response.what(), "Rate limit reached");
    EXPECT_EQ(response.localizedDescription(), "Rate limit reached");
}

TEST(APIErrorResponse, RejectsErrorBodiesOfOtherShapes) {
    // A missing key is reported with the path of the object that lacks it, here the empty root
    // path. A null or wrongly typed value is reported with its own key at the end of the path.
    test::expectDecodingFailures<APIErrorResponse>({
        {R"({"message":"x"})", Kind::keyNotFound, {}},
        {R"({"error":{"message":["a","b"]}})", Kind::typeMismatch, {"error", "message"}},
        {R"({"error":{"message":null}})", Kind::valueNotFound, {"error", "message"}},
        {R"({"error":{"message":"m","param":3}})", Kind::typeMismatch, {"error", "param"}},
        {R"({"error":"boom"})", Kind::typeMismatch, {"error"}},
    });
}

TEST(APIError, EqualityTellsAbsentFromEmpty) {
    // An absent type and an empty one are different values, so equality must not treat them alike.
    EXPECT_NE(APIError("m"), APIError("m", std::string("")));
    EXPECT_EQ(APIError("m", "t", "p"), APIError("m", "t", "p"));
    EXPECT_NE(APIError("m", std::nullopt, "p"), APIError("m"));
}

}  // namespace
}  // namespace morlane
