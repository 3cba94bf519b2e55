/*
 * Exercises the JSON codec on small local records instead of the real ones. Each record gets a
 * Coding table of fields and the enum a RawValues table, and toJson, encodeJSON and decodeJSON are
 * driven by those tables alone. The order of a table is visible from outside: it sets the order of
 * written keys and decides which of several faults in one input is reported. The last part does
 * the same for raw bytes, which are carried as base64 text.
 */
#include <gtest/gtest.h>

#include "ai-records/JsonCodec.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

enum class Colour { red, dark_blue };

// Serves as the element type of Outer::items, so that failures inside a list give nested paths.
// Its operator== is also needed by the defaulted comparison of Outer, which compares the vector
// element by element.
struct Inner {
    std::int64_t count = 0;
    std::optional<std::string> label;
    bool operator==(const Inner&) const = default;
};

struct Outer {
    std::string name;
    std::optional<double> weight;
    std::vector<Inner> items;
    std::optional<std::map<std::string, std::int64_t>> scores;
    Colour colour = Colour::red;
    // Written but never read, because its table entry is encodeOnly. A decoded Outer therefore
    // holds this default, whatever the input says.
    std::string writeOnly = "fixed";
    bool operator==(const Outer&) const = default;
};

}  // namespace

// A specialization cannot be declared inside the unnamed namespace, which does not enclose the
// primary template. That is why the namespace is closed before the tables and opened again after
// them.
template <>
struct RawValues<Colour> {
    static constexpr std::array values = {
        std::pair{Colour::red, std::string_view("red")},
        std::pair{Colour::dark_blue, std::string_view("darkBlue")}};
};

template <>
struct Coding<Inner> {
    static constexpr auto fields =
        std::make_tuple(field("count", &Inner::count), field("label", &Inner::label));
};

template <>
struct Coding<Outer> {
    // Read and write order deliberately differs from declaration order.
    static constexpr auto fields = std::make_tuple(
        field("name", &Outer::name), field("colour", &Outer::colour), field("items", &Outer::items),
        field("weight", &Outer::weight), field("scores", &Outer::scores),
        field("write_only", &Outer::writeOnly, FieldMode::encodeOnly));
};

namespace {

using Kind = DecodingError::Kind;

TEST(JsonCodec, WritesKeysInTableOrderAndSkipsAbsentOptionals) {
    // The scores are listed with b first, but std::map iterates in key order, so the expected text
    // has a before b. The missing weight and the missing second label leave no key at all, not a
    // null.
    const Outer value{.name = "n",
                      .weight = std::nullopt,
                      .items = {{.count = 2, .label = "a"}, {.count = -1}},
                      .scores = std::map<std::string, std::int64_t>{{"b", 2}, {"a", -3}},
                      .colour = Colour::dark_blue};
    const Json expected = Json::parse(
        R"({"name":"n","colour":"darkBlue","items":[{"count":2,"label":"a"},{"count":-1}],)"
        R"("scores":{"a":-3,"b":2},"write_only":"fixed"})");
    EXPECT_EQ(toJson(value), expected);
    EXPECT_EQ(toJson(value).dump(), expected.dump());  // key order counts
}

TEST(JsonCodec, RoundTripsAndIgnoresUnknownKeys) {
    const Outer decoded = decodeJSON<Outer>(
        R"({"extra":[1,2],"name":"x","colour":"red","items":[],"weight":2,"scores":null,)"
        R"("write_only":"ignored"})");
    EXPECT_EQ(decoded.name, "x");
    EXPECT_EQ(decoded.weight, 2.0);  // a whole number reads as a double
    EXPECT_FALSE(decoded.scores.has_value());
    // The input says "ignored", yet the default stays, since the field is skipped on reading.
    EXPECT_EQ(decoded.writeOnly, "fixed");
    // This holds only because writeOnly still has its default. An Outer with another value there
    // would not come back equal.
    EXPECT_EQ(decodeJSON<Outer>(encodeJSON(decoded)), decoded);
}

TEST(JsonCodec, ReportsTheFirstFailureInKeyOrderWithItsPath) {
    const test::DecodingFailureCase cases[] = {
        {R"({"colour":"red","items":[]})", Kind::keyNotFound, {}},
        {R"({"name":null,"colour":"red","items":[]})", Kind::valueNotFound, {"name"}},
        {R"({"name":1,"colour":"red","items":[]})", Kind::typeMismatch, {"name"}},
        {R"({"name":"a","colour":"Red","items":[]})", Kind::dataCorrupted, {"colour"}},
        // "colour" is read before "items", so its fault is the one reported.
        {R"({"name":"a","colour":7,"items":{}})", Kind::typeMismatch, {"colour"}},
        {R"({"name":"a","colour":"red","items":[{"count":1},{"count":1.5}]})",
         Kind::dataCorrupted,
         {"items", "Index 1", "count"}},
        {R"({"name":"a","colour":"red","items":[{"count":"1"}]})",
         Kind::typeMismatch,
         {"items", "Index 0", "count"}},
        {R"({"name":"a","colour":"red","items":[{"count":9223372036854775808}]})",
         Kind::dataCorrupted,
         {"items", "Index 0", "count"}},
        {R"({"name":"a","colour":"red","items":[null]})",
         Kind::valueNotFound,
         {"items", "Index 0"}},
        {R"({"name":"a","colour":"red","items":[],"scores":{"k":true}})",
         Kind::typeMismatch,
         {"scores", "k"}},
        {R"({"name":"a","colour":"red","items":[],"weight":"1"})", Kind::typeMismatch, {"weight"}},
        {R"([1])", Kind::typeMismatch, {}},
        {R"({"name":)", Kind::dataCorrupted, {}},
    };
    test::expectDecodingFailures<Outer>(cases);
}

TEST(JsonCodec, AcceptsWholeNumbersWrittenAsFloatsForIntegers) {
    const Outer decoded =
        decodeJSON<Outer>(R"({"name":"a","colour":"red","items":[{"count":2.0},{"count":-4e2}]})");
    // What counts is the value, not the notation: 2.0 gives 2 and -4e2 gives -400, while the 1.5
    // in the failure table above is refused.
    EXPECT_EQ(decoded.items[0].count, 2);
    EXPECT_EQ(decoded.items[1].count, -400);
}

TEST(JsonCodec, RefusesNonFiniteDoubles) {
    // JSON has no notation for NaN or the infinities, so encoding must throw and name the field
    // instead of writing something else.
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        Outer value{.name = "n", .weight = bad};
        try {
            toJson(value);
            ADD_FAILURE() << "encoded " << bad;
        } catch (const EncodingError& e) {
            EXPECT_EQ(e.codingPath(), std::vector<std::string>{"weight"});
        }
    }
}

TEST(JsonCodec, WritesInvalidUtf8AsReplacementCharacters) {
    const Outer value{.name = std::string("a\xff")};
    // The byte 0xFF cannot occur in valid UTF-8. It is expected to come out as EF BF BD, the UTF-8
    // form of U+FFFD, directly after the a.
    EXPECT_NE(encodeJSON(value).find("a\xEF\xBF\xBD"), std::string::npos);
}

}  // namespace
}  // namespace morlane

namespace morlane {
namespace {

struct Blob {
    Bytes data;
    bool operator==(const Blob&) const = default;
};

}  // namespace

template <>
struct Coding<Blob> {
    static constexpr auto fields = std::make_tuple(field("data", &Blob::data));
};

namespace {

TEST(JsonCodec, BytesTravelAsBase64Text) {
    // The length 4 is given because the text starts with a zero byte, where a plain C string would
    // end. The literal is split after \xff because a and b are hex digits and would otherwise be
    // read as part of the escape.
    const Blob blob{.data = toBytes(std::string("\x00\xff"
                                                "ab",
                                                4))};
    // The bytes 00 FF 61 encode to "AP9h", and the remaining 62 encodes to "Yg==" with two padding
    // characters.
    EXPECT_EQ(toJson(blob), Json::parse(R"({"data":"AP9hYg=="})"));
    EXPECT_EQ(decodeJSON<Blob>(R"({"data":"AP9hYg=="})"), blob);
    EXPECT_EQ(decodeJSON<Blob>(R"({"data":""})").data, Bytes{});
    // The first text has three characters, so it is not a full group of four and lacks its
    // padding. The second gives the bytes as a list of numbers, which is not accepted in place of
    // text.
    for (const char* bad : {R"({"data":"AP9"})", R"({"data":[0,255]})"}) {
        EXPECT_THROW(decodeJSON<Blob>(bad), DecodingError) << bad;
    }
}

}  // namespace
}  // namespace morlane
