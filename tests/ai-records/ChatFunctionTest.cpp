/*
 * Checks how function declarations, their parameter schemas and function calls are written to and
 * read from JSON. One large declaration fills in the schema fields at several nested levels and
 * feeds both the round-trip test and the key order test. Other tests use small shapes to pin down
 * absent fields, unknown keys and the difference between whole and fractional bounds. The failure
 * tests cover input that cannot be decoded and numbers that JSON cannot express.
 */
#include <gtest/gtest.h>

#include "ai-records/ChatFunction.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using Type = JSONSchema::JSONType;
using test::encodesTo;

// A declaration with every schema field present, nested three levels deep.
ChatFunctionDeclaration fullDeclaration() {
    // Built from the inside out: this leaf goes into the items, the items into the list property,
    // and the list into the top-level schema.
    JSONSchema::Property leaf{.type = Type::number, .minimum = 0.5, .maximum = 9.75};
    JSONSchema::Items items{
        .type = Type::object,
        .properties = std::map<std::string, JSONSchema::Property>{{"leaf", leaf}},
        .pattern = "p",
        .constValue = "c",
        .enumValues = std::vector<std::string>{"a"},
        .multipleOf = 2,
        .minimum = -1.5,
        .maximum = 1.5,
        .minItems = 0,
        .maxItems = 3,
        .uniqueItems = true};
    // Fields that also exist in the items get other values here, such as multipleOf 3 against 2
    // and "k" against "c". A value written at the wrong level therefore shows up in a comparison.
    JSONSchema::Property list{.type = Type::array,
                              .description = "d",
                              .format = "f",
                              .items = items,
                              .required = std::vector<std::string>{"leaf"},
                              .pattern = "^x$",
                              .constValue = "k",
                              .enumValues = std::vector<std::string>{"x", "y"},
                              .multipleOf = 3,
                              .minimum = 1.25,
                              .maximum = 2.5,
                              .minItems = 1,
                              .maxItems = 4,
                              .uniqueItems = false};
    // The enum list is present but empty, which is not the same as unset and must survive the
    // round trip. The bounds are whole numbers, as the top level requires.
    JSONSchema schema{.type = Type::object,
                      .properties = std::map<std::string, JSONSchema::Property>{{"list", list}},
                      .required = std::vector<std::string>{"list"},
                      .pattern = "q",
                      .constValue = "v",
                      .enumValues = std::vector<std::string>{},
                      .multipleOf = 1,
                      .minimum = -3,
                      .maximum = 7};
    return {.name = "lookup", .description = "Looks things up", .parameters = schema};
}

TEST(ChatFunction, FullDeclarationRoundTripsWithWireKeys) {
    const auto declaration = fullDeclaration();
    const Json json = toJson(declaration);
    const auto& list = json["parameters"]["properties"]["list"];
    // The C++ field is enumValues but its JSON key is "enum". Checking both the right key and the
    // absence of the wrong one catches an encoder that writes the two side by side.
    EXPECT_EQ(list["enum"], Json::parse(R"(["x","y"])"));
    EXPECT_FALSE(list.contains("enumValues"));
    EXPECT_EQ(list["items"]["properties"]["leaf"]["minimum"], 0.5);
    // Going through the dumped text makes the decoder parse real JSON instead of reusing the value
    // in memory. It would fail if writer and reader disagreed on a key.
    EXPECT_EQ(decodeJSON<ChatFunctionDeclaration>(json.dump()), declaration);
}

// Covers two levels at once: the list property and the items inside it put their shared keys in
// the same order, from "pattern" through to "uniqueItems".
TEST(ChatFunction, PropertyKeysFollowDeclarationOrder) {
    EXPECT_TRUE(
        encodesTo(fullDeclaration().parameters.properties->at("list"),
                  R"({"type":"array","description":"d","format":"f","items":{"type":"object",
        "properties":{"leaf":{"type":"number","minimum":0.5,"maximum":9.75}},"pattern":"p","const":"c",
        "enum":["a"],"multipleOf":2,"minimum":-1.5,"maximum":1.5,"minItems":0,"maxItems":3,"uniqueItems":true},
        "required":["leaf"],"pattern":"^x$","const":"k","enum":["x","y"],"multipleOf":3,"minimum":1.25,
        "maximum":2.5,"minItems":1,"maxItems":4,"uniqueItems":false})"));
}

TEST(ChatFunction, MinimalShapes) {
    // Unset optional fields leave no key behind, not even a null. A call with neither name nor
    // arguments therefore becomes an empty object, and that object reads back as the same empty
    // call.
    EXPECT_TRUE(encodesTo(JSONSchema{.type = Type::object}, R"({"type":"object"})"));
    EXPECT_TRUE(encodesTo(ChatFunctionCall{}, R"({})"));
    EXPECT_EQ(decodeJSON<ChatFunctionCall>("{}"), ChatFunctionCall{});
    EXPECT_EQ(decodeJSON<ChatQueryFunctionCall>(R"({"name":"f"})").name, "f");

    // Unknown keys are dropped and do not come back.
    const auto schema = decodeJSON<JSONSchema>(R"({"type":"string","additionalProperties":false})");
    EXPECT_TRUE(encodesTo(schema, R"({"type":"string"})"));
}

// Properties and items accept fractions such as 0.5 and -2.5, while the top-level schema takes
// whole numbers like 4. A fraction at the top level is refused, as the failure table below shows.
TEST(ChatFunction, MinimumIsWholeAtTheTopLevelOnly) {
    EXPECT_EQ(decodeJSON<JSONSchema::Property>(R"({"type":"number","minimum":0.5})").minimum, 0.5);
    EXPECT_EQ(decodeJSON<JSONSchema::Items>(R"({"type":"number","maximum":-2.5})").maximum, -2.5);
    EXPECT_EQ(decodeJSON<JSONSchema>(R"({"type":"object","minimum":4})").minimum, 4);
}

TEST(ChatFunction, DecodingFailures) {
    // The path leads to the innermost value at fault: object members appear under their key,
    // including the property name "p", and array elements as "Index 1" and so on. A top-level
    // minimum of 0.5 is dataCorrupted, since it is a number but not a whole one, while 3 for
    // "const" is a typeMismatch, since it is not a string.
    test::expectDecodingFailures<ChatFunctionDeclaration>({
        {R"({"name":"f","parameters":{"type":"object"}})", Kind::keyNotFound, {}},
        {R"({"name":"f","description":"d","parameters":{}})", Kind::keyNotFound, {"parameters"}},
        {R"({"name":"f","description":"d","parameters":{"type":"Object"}})",
         Kind::dataCorrupted,
         {"parameters", "type"}},
        {R"({"name":"f","description":"d","parameters":{"type":"object","minimum":0.5}})",
         Kind::dataCorrupted,
         {"parameters", "minimum"}},
        {R"({"name":"f","description":"d","parameters":{"type":"object","const":3}})",
         Kind::typeMismatch,
         {"parameters", "const"}},
        {R"({"name":"f","description":"d","parameters":{"type":"object","enum":["a",1]}})",
         Kind::typeMismatch,
         {"parameters", "enum", "Index 1"}},
        {R"({"name":"f","description":"d","parameters":{"type":"object","properties":{"p":{"type":"array",
            "items":{"type":"bogus"}}}}})",
         Kind::dataCorrupted,
         {"parameters", "properties", "p", "items", "type"}},
    });
}

// JSON has no way to write infinity or NaN, so encoding must throw instead of putting out a null
// or an invalid token. One bound is tried on a property and the other on items.
TEST(ChatFunction, NonFiniteBoundsFailEncoding) {
    EXPECT_THROW(toJson(JSONSchema::Property{.type = Type::number, .maximum = INFINITY}),
                 EncodingError);
    EXPECT_THROW(toJson(JSONSchema::Items{.type = Type::number, .minimum = NAN}), EncodingError);
}

}  // namespace
}  // namespace morlane
