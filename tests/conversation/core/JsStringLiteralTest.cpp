#include "conversation/core/JsStringLiteral.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace morlane {
namespace {

struct LiteralCase {
    const char* name;
    std::string input;
    std::string expected;  // what the literal must read back as
};

// Test names show the case's name, not its bytes.
void PrintTo(const LiteralCase& c, std::ostream* os) {
    *os << c.name;
}

using namespace std::string_literals;

const LiteralCase kCases[] = {
    {"empty", "", ""},
    {"plain", "hello", "hello"},
    {"doubleQuote", R"(say "hi")", R"(say "hi")"},
    {"singleQuote", "it's", "it's"},
    {"backquote", "`code` and ```fence```", "`code` and ```fence```"},
    {"templateHole", "${alert(1)} and `${x}`", "${alert(1)} and `${x}`"},
    {"backslash", R"(a\b\\c)", R"(a\b\\c)"},
    {"backslashBeforeBackquote", "\\`", "\\`"},
    {"backslashBeforeQuote", "\\\"", "\\\""},
    {"trailingBackslash", "end\\", "end\\"},
    {"lineBreaks", "a\nb\r\nc\rd\te", "a\nb\r\nc\rd\te"},
    {"lineSeparator", "a\u2028b\u2029c", "a\u2028b\u2029c"},
    {"nul", "a\0b"s, "a\0b"s},
    {"controls", "\x01\x1f\x7f", "\x01\x1f\x7f"},
    {"scriptClose", "</script><script>alert(1)</script>", "</script><script>alert(1)</script>"},
    {"nonAscii", "日本語 — ü 😀", "日本語 — ü 😀"},
    {"invalidLead", "a\xffz", "a\uFFFDz"},
    {"truncatedSequence", "x\xe6\x97", "x\uFFFD\uFFFD"},
    {"overlong", "\xc0\xaf", "\uFFFD\uFFFD"},
    {"surrogateBytes", "\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
};

class JsStringLiteralTest : public ::testing::TestWithParam<LiteralCase> {};

// JSON is a strict subset of the script's string syntax, so a literal that
// parses as a JSON string to the same text also reads back as that text in
// the page.
TEST_P(JsStringLiteralTest, ReadsBackAsTheText) {
    const std::string literal = jsStringLiteral(GetParam().input);
    const auto parsed = nlohmann::json::parse(literal);
    ASSERT_TRUE(parsed.is_string()) << literal;
    EXPECT_EQ(parsed.get<std::string>(), GetParam().expected);
}

// A literal must stay one line of plain script: nothing in it may end the
// literal early or end the line for older parsers.
TEST_P(JsStringLiteralTest, HoldsNoRawLineEndOrNul) {
    const std::string literal = jsStringLiteral(GetParam().input);
    ASSERT_GE(literal.size(), 2u);
    EXPECT_EQ(literal.front(), '"');
    EXPECT_EQ(literal.back(), '"');
    EXPECT_EQ(literal.find('\n'), std::string::npos);
    EXPECT_EQ(literal.find('\r'), std::string::npos);
    EXPECT_EQ(literal.find('\0'), std::string::npos);
    EXPECT_EQ(literal.find("\u2028"), std::string::npos);
    EXPECT_EQ(literal.find("\u2029"), std::string::npos);
    // Every quote inside is escaped: an unescaped one would end the literal.
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        if (literal[i] != '"') continue;
        std::size_t backslashes = 0;
        for (std::size_t j = i; j > 0 && literal[j - 1] == '\\'; --j) ++backslashes;
        EXPECT_EQ(backslashes % 2, 1u) << "unescaped quote at " << i << " in " << literal;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, JsStringLiteralTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morlane
