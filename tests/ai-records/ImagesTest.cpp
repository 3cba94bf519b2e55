/*
 * Pins the JSON form of image queries and results in both directions. Encoded text goes through
 * encodesTo, which compares the dumps as well as the values, and broken inputs go through
 * expectDecodingFailures, which checks the error kind and the coding path. A missing key is
 * reported at the path of the object that lacks it, while a null or a wrongly typed value is
 * reported at the key itself.
 */
#include <gtest/gtest.h>

#include "ai-records/Images.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::encodesTo;
using test::expectDecodingFailures;

TEST(ImagesJson, QueryWritesOnlyWhatIsPresent) {
    EXPECT_TRUE(encodesTo(ImagesQuery{.prompt = "a red fox"}, R"({"prompt":"a red fox"})"));
    const char* full = R"({"prompt":"a red fox","n":2,"size":"512x512"})";
    EXPECT_TRUE(encodesTo(ImagesQuery{.prompt = "a red fox", .n = 2, .size = "512x512"}, full));
    EXPECT_TRUE(encodesTo(decodeJSON<ImagesQuery>(full), full));
    expectDecodingFailures<ImagesQuery>({
        // no prompt
        {R"({"n":1})", Kind::keyNotFound, {}},
        // n as text
        {R"({"prompt":"p","n":"2"})", Kind::typeMismatch, {"n"}},
        // size as number
        {R"({"prompt":"p","size":512})", Kind::typeMismatch, {"size"}},
    });
}

TEST(ImagesJson, ResultReadsWholeCreatedAsDoubleAndRoundTrips) {
    const auto result = decodeJSON<ImagesResult>(
        R"({"created":1589478378,"data":[{"url":"https://img/1.png","b64_json":null},
                                          {"url":"https://img/2.png"}]})");
    // The b64_json of the first image has no counterpart here: it is dropped on reading and does
    // not come back when the result is encoded below.
    const ImagesResult expected{.created = 1589478378.0,
                                .data = {{"https://img/1.png"}, {"https://img/2.png"}}};
    EXPECT_EQ(result, expected);
    // The fraction in 1589478378.0 matters: 1589478378 is an equal number, but its dump differs,
    // so encodesTo would fail.
    EXPECT_TRUE(encodesTo(result, R"({"created":1589478378.0,
                              "data":[{"url":"https://img/1.png"},{"url":"https://img/2.png"}]})"));

    const auto empty = decodeJSON<ImagesResult>(R"({"created":1.25,"data":[]})");
    EXPECT_EQ(empty, (ImagesResult{.created = 1.25, .data = {}}));
    EXPECT_EQ(decodeJSON<ImagesResult>(encodeJSON(empty)), empty);
}

TEST(ImagesJson, ResultDecodingFailures) {
    // Indexes in a path count from zero, so the second image, which lacks url, is reported at
    // "Index 1".
    expectDecodingFailures<ImagesResult>({
        // an image without url
        {R"({"created":1,"data":[{"url":"u"},{"b64_json":"AAAA"}]})",
         Kind::keyNotFound,
         {"data", "Index 1"}},
        // created read first
        {R"({"data":[{}]})", Kind::keyNotFound, {}},
        // created as text
        {R"({"created":"1","data":[]})", Kind::typeMismatch, {"created"}},
        // data null
        {R"({"created":1,"data":null})", Kind::valueNotFound, {"data"}},
    });
}

}  // namespace
}  // namespace morlane
