/*
 * Pins the JSON form of moderation queries and results, whose category keys contain slashes and
 * hyphens. The helpers categories and reply and the constant scores are spliced together as raw
 * JSON text, so a test can break one place and leave the rest valid. The same pieces serve as
 * input for decoding and as expected text for encoding, which is compared down to the dump.
 */
#include <gtest/gtest.h>

#include "ai-records/Moderations.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::encodesTo;
using test::expectDecodingFailures;
using CategoryResult = ModerationsResult::CategoryResult;

TEST(ModerationsJson, QueryWritesModelOnlyWhenPresent) {
    EXPECT_TRUE(encodesTo(ModerationsQuery{.input = "hello"}, R"({"input":"hello"})"));
    const char* full = R"({"input":"hello","model":"text-moderation-latest"})";
    EXPECT_TRUE(
        encodesTo(ModerationsQuery{.input = "hello", .model = "text-moderation-latest"}, full));
    EXPECT_TRUE(encodesTo(decodeJSON<ModerationsQuery>(full), full));
    expectDecodingFailures<ModerationsQuery>({
        // no input
        {R"({"model":"m"})", Kind::keyNotFound, {}},
        // input as list
        {R"({"input":["a"]})", Kind::typeMismatch, {"input"}},
    });
}

// Both arguments are inserted as they stand. hate must be a JSON value, so false is passed bare
// and a string needs its own quotes. extra lands just before the closing brace and must begin with
// a comma when it is not empty.
std::string categories(std::string_view hate, std::string_view extra = "") {
    return R"({"hate":)" + std::string(hate) +
           R"(,"hate/threatening":false,"self-harm":true,"sexual":false,)"
           R"("sexual/minors":false,"violence":true,"violence/graphic":false)" +
           std::string(extra) + "}";
}

// The 0.0 must keep its fraction: the score is a double and dumps as 0.0, so a plain 0 would fail
// the text comparison in encodesTo.
const std::string scores = R"({"hate":0.25,"hate/threatening":0.001,"self-harm":0.75,)"
                           R"("sexual":0.0,"sexual/minors":1e-05,"violence":0.5,)"
                           R"("violence/graphic":0.125})";

// Wraps the two objects in a reply with one result, so faults inside them are found under
// "results", "Index 0". It also adds flagged, which is why the case without flagged is put
// together by hand.
std::string reply(std::string_view categoriesJson, std::string_view scoresJson) {
    return R"({"id":"modr-1","model":"text-moderation-007","results":[{"categories":)" +
           std::string(categoriesJson) + R"(,"category_scores":)" + std::string(scoresJson) +
           R"(,"flagged":true}]})";
}

TEST(ModerationsJson, ResultReadsSlashKeysWholeAndWritesThemBackSo) {
    // An eighth category beside the seven is ignored.
    const auto result =
        decodeJSON<ModerationsResult>(reply(categories("false", R"(,"harassment":true)"), scores));
    // The categories left out here are false by default, which is what the input has for them.
    // Only self-harm and violence are true.
    const ModerationsResult expected{
        .id = "modr-1",
        .model = "text-moderation-007",
        .results = {{.categories = {.selfHarm = true, .violence = true},
                     .categoryScores = {.hate = 0.25,
                                        .hateThreatening = 0.001,
                                        .selfHarm = 0.75,
                                        .sexual = 0.0,
                                        .sexualMinors = 0.00001,
                                        .violence = 0.5,
                                        .violenceGraphic = 0.125},
                     .flagged = true}}};
    EXPECT_EQ(result, expected);
    // The expected text is built without the extra category, since harassment was dropped on
    // reading. The slash belongs to the key: "hate/threatening" is written as one key, not as an
    // object nested in hate.
    EXPECT_TRUE(encodesTo(result, reply(categories("false"), scores)));
    EXPECT_EQ(decodeJSON<ModerationsResult>(encodeJSON(result)), result);
}

TEST(ModerationsJson, ResultDecodingFailures) {
    // Six of the seven scores are present, as whole numbers, which read as doubles. The only fault
    // left is the missing self-harm.
    const std::string noSelfHarmScore =
        reply(categories("false"),
              R"({"hate":0,"hate/threatening":0,"sexual":0,"sexual/minors":0,"violence":0,)"
              R"("violence/graphic":0})");
    const std::string hateAsText = reply(categories(R"("no")"), scores);
    // The other six scores are missing too, but hate is read first, so the wrong type is reported
    // and not a missing key.
    const std::string scoreAsBool = reply(categories("false"), R"({"hate":true})");
    // hate is valid here, so reading gets as far as "hate/threatening". The spelling with an
    // underscore is an unknown key and does not stand in for it, so the path ends at the
    // categories object.
    const std::string underscoreKey = reply(R"({"hate":false,"hate_threatening":false})", scores);
    const std::string noFlagged = R"({"id":"i","model":"m","results":[{"categories":)" +
                                  categories("true") + R"(,"category_scores":)" + scores + "}]}";
    expectDecodingFailures<ModerationsResult>({
        // self-harm missing from scores
        {noSelfHarmScore, Kind::keyNotFound, {"results", "Index 0", "category_scores"}},
        // category as text
        {hateAsText, Kind::typeMismatch, {"results", "Index 0", "categories", "hate"}},
        // score as bool
        {scoreAsBool, Kind::typeMismatch, {"results", "Index 0", "category_scores", "hate"}},
        // hate_threatening is not the key
        {underscoreKey, Kind::keyNotFound, {"results", "Index 0", "categories"}},
        // no flagged
        {noFlagged, Kind::keyNotFound, {"results", "Index 0"}},
        // categories read before flagged
        {R"({"id":"i","model":"m","results":[{"categories":{},"flagged":"yes"}]})",
         Kind::keyNotFound,
         {"results", "Index 0", "categories"}},
        // model read before results
        {R"({"id":"i","results":[]})", Kind::keyNotFound, {}},
    });
}

}  // namespace
}  // namespace morlane
