/*
 * Checks how AssistantTool values turn into JSON and back, and how a list of them is kept as text.
 * One weather declaration exists twice, as a value and as its exact JSON, so a test can encode one
 * and compare with the other. Rejected input is listed in tables that pair a JSON text with the
 * expected error kind and coding path. Tool equality looks at the kind alone, so tests that care
 * about a declaration fetch it through functionDeclaration() and compare it separately.
 */
#include <gtest/gtest.h>

#include "ai-records/AssistantTool.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::encodesTo;

// Must stay in step with weatherToolJson below: a change to a name, description or schema here
// needs the same change there. Each call builds a new value, so a test may alter its copy freely.
ChatFunctionDeclaration weatherDeclaration() {
    JSONSchema::Property city{.type = JSONSchema::JSONType::string, .description = "City name"};
    return {
        .name = "get_weather",
        .description = "Current weather",
        .parameters = {.type = JSONSchema::JSONType::object,
                       .properties = std::map<std::string, JSONSchema::Property>{{"city", city}},
                       .required = std::vector<std::string>{"city"}}};
}

// Key order and the lack of spaces matter, because HasAStableText puts this text between brackets
// and compares it character by character. The adjacent raw literals join into one string with
// nothing between them.
constexpr std::string_view weatherToolJson =
    R"({"type":"function","function":{"name":"get_weather","description":"Current weather",)"
    R"("parameters":{"type":"object","properties":{"city":{"type":"string",)"
    R"("description":"City name"}},"required":["city"]}}})";

TEST(AssistantTool, EncodesEachKindWithTypeFirst) {
    EXPECT_TRUE(encodesTo(AssistantTool::codeInterpreter(), R"({"type":"code_interpreter"})"));
    EXPECT_TRUE(encodesTo(AssistantTool::retrieval(), R"({"type":"retrieval"})"));
    EXPECT_TRUE(encodesTo(AssistantTool::function(weatherDeclaration()), weatherToolJson));
}

TEST(AssistantTool, DecodesAFunctionToolWithItsWholeDeclaration) {
    const auto tool = decodeJSON<AssistantTool>(weatherToolJson);
    // ASSERT ends the test here if the kind is wrong. The next line dereferences the declaration
    // pointer, which is null for kinds without a payload.
    ASSERT_TRUE(tool.isFunction());
    // Tool equality ignores declarations, so compare the declaration itself.
    EXPECT_EQ(*tool.functionDeclaration(), weatherDeclaration());
}

// The first two rows carry a "function" member that could not decode as a declaration, yet
// decoding must succeed, so that member may be read only once the type is known to be function.
// The second row puts it ahead of "type" to show that key order plays no part.
TEST(AssistantTool, PayloadFreeKindsIgnoreAnyFunctionMember) {
    struct Case {
        const char* json;
        AssistantTool expected;
    };
    const Case cases[] = {
        {R"({"type":"retrieval","function":"not a declaration"})", AssistantTool::retrieval()},
        {R"({"function":{"name":1},"type":"code_interpreter"})", AssistantTool::codeInterpreter()},
        {R"({"type":"retrieval","extra":[1]})", AssistantTool::retrieval()},
    };
    for (const auto& c : cases) {
        const auto tool = decodeJSON<AssistantTool>(c.json);
        EXPECT_EQ(tool, c.expected) << c.json;
        // The equality check above cannot notice a stray declaration, so its absence needs this
        // check of its own.
        EXPECT_EQ(tool.functionDeclaration(), nullptr) << c.json;
    }
}

TEST(AssistantTool, FailsWithTheDecoderErrorOrInvalidToolType) {
    const std::string invalid = "Invalid tool type";
    // A missing key is reported with the path of the object that lacks it, while a bad value is
    // reported with its own key included. So a function tool without "function" gives an empty
    // path, but one with a null "function" gives {"function"}. Tags must match exactly: another
    // case, a hyphen or a trailing space is refused. In the last row the empty declaration would
    // also fail, but the unknown tag is reported first.
    const test::DecodingFailureCase cases[] = {
        {R"({})", Kind::keyNotFound, {}},
        {R"({"type":null})", Kind::valueNotFound, {"type"}},
        {R"({"type":3})", Kind::typeMismatch, {"type"}},
        {R"("retrieval")", Kind::typeMismatch, {}},
        // A function tag without its declaration is a missing key, not a bad tag.
        {R"({"type":"function"})", Kind::keyNotFound, {}},
        {R"({"type":"function","function":null})", Kind::valueNotFound, {"function"}},
        {R"({"type":"function","function":"f"})", Kind::typeMismatch, {"function"}},
        {R"({"type":"function","function":{"name":"f","description":"d"}})",
         Kind::keyNotFound,
         {"function"}},
        {R"({"type":"function","function":{"name":"f","description":"d","parameters":)"
         R"({"type":"Object"}}})",
         Kind::dataCorrupted,
         {"function", "parameters", "type"}},
        {R"({"type":"Retrieval"})", Kind::dataCorrupted, {"type"}, invalid},
        {R"({"type":"CODE_INTERPRETER"})", Kind::dataCorrupted, {"type"}, invalid},
        {R"({"type":"code-interpreter"})", Kind::dataCorrupted, {"type"}, invalid},
        {R"({"type":"retrieval "})", Kind::dataCorrupted, {"type"}, invalid},
        {R"({"type":""})", Kind::dataCorrupted, {"type"}, invalid},
        {R"({"type":"browser","function":{}})", Kind::dataCorrupted, {"type"}, invalid},
    };
    test::expectDecodingFailures<AssistantTool>(cases);
}

// Only the middle element is bad, and the path starts with its zero-based position, "Index 1". The
// valid tools on either side are not returned as a shorter list.
TEST(AssistantTool, OneBadElementFailsTheWholeList) {
    test::expectDecodingFailures<std::vector<AssistantTool>>(
        {{R"([{"type":"retrieval"},{"type":"web_search"},{"type":"code_interpreter"}])",
          Kind::dataCorrupted,
          {"Index 1", "type"},
          "Invalid tool type"}});
}

TEST(AssistantTool, EqualityComparesOnlyTheKind) {
    // The copy gets another name and empty parameters, yet both function tools must still compare
    // equal.
    auto other = weatherDeclaration();
    other.name = "get_time";
    other.parameters = {};
    EXPECT_EQ(AssistantTool::function(weatherDeclaration()), AssistantTool::function(other));
    EXPECT_EQ(AssistantTool::retrieval(), AssistantTool::retrieval());
    EXPECT_EQ(AssistantTool::codeInterpreter(), AssistantTool::codeInterpreter());
    EXPECT_NE(AssistantTool::codeInterpreter(), AssistantTool::retrieval());
    EXPECT_NE(AssistantTool::function(other), AssistantTool::retrieval());
    EXPECT_NE(AssistantTool::function(other), AssistantTool::codeInterpreter());
}

// The stored form is kept in files and cloud records, so its exact text is
// the contract, not just its parsed value.
TEST(AssistantToolsStoredForm, HasAStableText) {
    struct Case {
        std::vector<AssistantTool> tools;
        std::string text;
    };
    const Case cases[] = {
        {{}, "[]"},
        {{AssistantTool::codeInterpreter(), AssistantTool::retrieval()},
         R"([{"type":"code_interpreter"},{"type":"retrieval"}])"},
        {{AssistantTool::retrieval()}, R"([{"type":"retrieval"}])"},
        {{AssistantTool::function(weatherDeclaration())}, "[" + std::string(weatherToolJson) + "]"},
    };
    // This is a plain string comparison, so spacing, key order and element order all count. An
    // empty list must be written as "[]", not as an empty text.
    for (const auto& c : cases) EXPECT_EQ(assistantToolsJSON(c.tools), c.text);
}

TEST(AssistantToolsStoredForm, ReadsBackKindsOrderAndDeclarations) {
    EXPECT_TRUE(assistantToolsFromJSON("[]").empty());

    // The function tool sits between two different payload-free kinds, so a reversed list or a
    // declaration attached to the wrong element would show up below.
    const std::vector<AssistantTool> tools = {AssistantTool::codeInterpreter(),
                                              AssistantTool::function(weatherDeclaration()),
                                              AssistantTool::retrieval()};
    const auto back = assistantToolsFromJSON(assistantToolsJSON(tools));
    // Stops the test before the indexing below could run past the end of a shorter list.
    ASSERT_EQ(back.size(), 3u);
    EXPECT_TRUE(back[0].isCodeInterpreter());
    ASSERT_TRUE(back[1].isFunction());
    EXPECT_EQ(*back[1].functionDeclaration(), weatherDeclaration());
    EXPECT_TRUE(back[2].isRetrieval());
}

TEST(AssistantToolsStoredForm, RefusesTextThatIsNotAListOfTools) {
    const test::DecodingFailureCase cases[] = {
        {"", Kind::dataCorrupted, {}},
        {"{}", Kind::typeMismatch, {}},
        {R"([{"type":"retrieval"},{"type":"other"}])",
         Kind::dataCorrupted,
         {"Index 1", "type"},
         "Invalid tool type"},
    };
    // The reader is called directly because the shared failure check is given only a type to
    // decode, not a function to call. Empty text is not JSON at all and gives dataCorrupted, while
    // "{}" parses but has the wrong shape and gives typeMismatch.
    for (const auto& c : cases) {
        try {
            assistantToolsFromJSON(c.json);
            // Reached only when nothing was thrown. ADD_FAILURE records the row and lets the loop
            // go on, so one run can report several rows.
            ADD_FAILURE() << "read without error: " << c.json;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.json;
            EXPECT_EQ(e.codingPath(), c.path) << c.json;
        }
    }
}

}  // namespace
}  // namespace morlane
