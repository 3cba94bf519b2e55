#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tokenizer/TokenizerTestData.h"
#include "tokenizer/EncodingCatalog.h"

namespace morlane {
namespace {

using Ids = std::vector<Rank>;

struct KnownIds {
    const char* encoding;
    std::string text;
    Ids ids;
};

// Widely published examples, and ids the npm package `tiktoken` gave for
// short texts when these tests were written.
TEST(Encoding, GivesKnownIds) {
    const std::vector<KnownIds> cases = {
        {"cl100k_base", "hello world", {15339, 1917}},
        {"cl100k_base", "", {}},
        {"cl100k_base", "x\n  ", {87, 198, 256}},
        {"cl100k_base", "a  \n", {64, 2355}},
        {"cl100k_base", "Hi\n\n\nthere", {13347, 1432, 19041}},
        {"r50k_base", "hello world", {31373, 995}},
        {"p50k_base", "hello world", {31373, 995}},
        {"p50k_edit", "hello world", {31373, 995}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + ": " + c.text);
        auto encoding = test::testEncoding(c.encoding);
        ASSERT_TRUE(encoding);
        EXPECT_EQ(encoding->encode(c.text), c.ids);
        EXPECT_EQ(encoding->count(c.text), c.ids.size());
    }
}

// Letters and numbers that came into Unicode after the tables of the PCRE2
// we build against (some Linux releases still ship such a PCRE2): read as
// symbols, they would be cut from the text around them and give other ids
// than the npm package `tiktoken`, which these ids come from. One row at
// least for each kind and Unicode version, each in a context where the cut
// shows in the ids.
TEST(Encoding, KnowsLettersAndNumbersNewerThanTheSystemTables) {
    const std::vector<KnownIds> cases = {
        // U+31350, a CJK ideograph (15.0): ".H" is a word of its own after it.
        {"cl100k_base", "\xF0\xB1\x8D\x90.H", {172, 109, 235, 238, 3924}},
        // U+13D4E, an Egyptian hieroglyph (16.0).
        {"cl100k_base", "\xF0\x93\xB5\x8E>N", {172, 241, 113, 236, 31110}},
        // U+1D2C3, a Kaktovik numeral (15.0): the blank before it stays alone.
        {"cl100k_base", " \xF0\x9D\x8B\x83", {220, 57352, 233, 225}},
        // U+2EBF0, a CJK ideograph (15.1).
        {"cl100k_base", "\xF0\xAE\xAF\xB0.H", {172, 106, 107, 108, 3924}},
        // U+10D4A, a Garay letter (16.0).
        {"cl100k_base", "\xF0\x90\xB5\x8A.H", {172, 238, 113, 232, 3924}},
        // U+11F04 U+11F05, Kawi letters (15.0), after an ASCII letter.
        {"cl100k_base",
         "x\xF0\x91\xBC\x84\xF0\x91\xBC\x85.H",
         {87, 172, 239, 120, 226, 172, 239, 120, 227, 3924}},
        // U+16130..U+16133, Gurung Khema digits (16.0), then ASCII digits: at
        // most three digits a piece, so the fourth goes with "12".
        {"cl100k_base",
         " \xF0\x96\x84\xB0\xF0\x96\x84\xB1\xF0\x96\x84\xB2\xF0\x96\x84\xB3"
         "1234",
         {220, 172, 244, 226, 108, 172, 244, 226, 109, 172, 244, 226, 110, 172, 244, 226, 111, 717,
          1958}},
        // U+1E4F0, a Nag Mundari digit (15.0).
        {"cl100k_base",
         "x\xF0\x9E\x93\xB0"
         "1234",
         {87, 172, 252, 241, 108, 717, 1958}},
        // U+3175A (15.0) and U+9398 make one word.
        {"r50k_base", "\xF0\xB1\x9D\x9A\xE9\x8E\x98", {172, 109, 251, 21253, 236, 246}},
        {"p50k_base", "\xF0\xB1\x9D\x9A\xE9\x8E\x98", {172, 109, 251, 21253, 236, 246}},
        // Before "'s", which is a piece of its own after a letter or number
        // but joins a symbol: U+11F04 (15.0), U+2EBF0 (15.1), U+A7CB (16.0),
        // U+1D2C0 (15.0), and the Ol Onal digits U+1E5F1..U+1E5F4 (16.0).
        {"r50k_base", "\xF0\x91\xBC\x84's", {172, 239, 120, 226, 338}},
        {"r50k_base", "\xF0\xAE\xAF\xB0's", {172, 106, 107, 108, 338}},
        {"r50k_base", "\xEA\x9F\x8B's", {166, 253, 233, 338}},
        {"r50k_base", "\xF0\x9D\x8B\x80's", {47728, 233, 222, 338}},
        {"r50k_base",
         "\xF0\x9E\x97\xB1\xF0\x9E\x97\xB2\xF0\x9E\x97\xB3\xF0\x9E\x97\xB4's",
         {172, 252, 245, 109, 172, 252, 245, 110, 172, 252, 245, 111, 172, 252, 245, 112, 338}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + ": " + c.text);
        auto encoding = test::testEncoding(c.encoding);
        ASSERT_TRUE(encoding);
        EXPECT_EQ(encoding->encode(c.text), c.ids);
    }
}

TEST(Encoding, SpecialTokensOnlyWhenAskedFor) {
    struct Case {
        const char* encoding;
        std::string text;
        Ids special;
    };
    const std::vector<Case> cases = {
        {"r50k_base", "<|endoftext|>", {50256}},
        {"p50k_base", "<|endoftext|>", {50256}},
        {"p50k_edit", "<|fim_prefix|><|fim_middle|><|fim_suffix|>", {50281, 50282, 50283}},
        {"cl100k_base", "<|endoftext|>", {100257}},
        {"cl100k_base",
         "<|fim_prefix|><|fim_middle|><|fim_suffix|><|endofprompt|>",
         {100258, 100259, 100260, 100276}},
        {"cl100k_base", "hello<|endoftext|>world", {15339, 100257, 14957}},
        {"cl100k_base",
         "<|endoftext|>hello<|endoftext|><|endoftext|>",
         {100257, 15339, 100257, 100257}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + ": " + c.text);
        auto encoding = test::testEncoding(c.encoding);
        ASSERT_TRUE(encoding);
        EXPECT_EQ(encoding->encodeWithSpecialTokens(c.text), c.special);
        // Typed by a user, the same text is ordinary text of several tokens.
        Ids plain = encoding->encode(c.text);
        EXPECT_GT(plain.size(), c.special.size());
        for (Rank id : plain) {
            for (const auto& special : encoding->specialTokens()) EXPECT_NE(id, special.rank);
        }
        EXPECT_EQ(encoding->decode(plain), c.text);
    }
}

TEST(Encoding, ReadsIllFormedUtf8AsReplacementCharacters) {
    auto encoding = test::testEncoding("cl100k_base");
    ASSERT_TRUE(encoding);
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string broken;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"a\xFF"
         "b",
         "a" + replacement + "b"},
        {"caf\xC3", "caf" + replacement},                                  // cut off at the end
        {"\xE2\x82 euro", replacement + " euro"},                          // one subpart, one mark
        {"\xC0\xAF", replacement + replacement},                           // overlong
        {"\xED\xA0\x80x", replacement + replacement + replacement + "x"},  // surrogate
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
        {"ok \xF0\x9F\x99\x82", "ok \xF0\x9F\x99\x82"},  // well formed: unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(encoding->encode(c.broken), encoding->encode(c.shown));
        EXPECT_EQ(encoding->encodeWithSpecialTokens(c.broken), encoding->encode(c.shown));
    }
}

TEST(Encoding, LongWordsRoundTrip) {
    auto encoding = test::testEncoding("cl100k_base");
    ASSERT_TRUE(encoding);
    std::string word;
    for (int i = 0; i < 10000; ++i) word += static_cast<char>('a' + (i * 7 + i / 13) % 26);
    auto ids = encoding->encode(word);
    EXPECT_LT(ids.size(), word.size());
    EXPECT_EQ(encoding->decode(ids), word);
    // A piece of one repeated byte: every pair has the same rank.
    auto repeated = encoding->encode(std::string(10000, 'z'));
    EXPECT_EQ(encoding->decode(repeated), std::string(10000, 'z'));
}

// A piece met again is given the ids it was given the first time, copied
// from where they were written: each copy of a text encodes as the text does
// alone, whatever came before it (special tokens included).
TEST(Encoding, RepeatedPiecesGiveTheIdsOfTheirFirstTime) {
    auto encoding = test::testEncoding("cl100k_base");
    ASSERT_TRUE(encoding);
    const std::vector<std::string> parts = {
        "我们明天上午十点开会，请准备好第一季度的数据。",
        "明日の午前十時に会議を行います。",
        "xqzvwk xqzvwk\\xqzvwk",
        "\xF0\x9F\x99\x82 ꙮꙮꙮ 𝔘𝔫𝔦𝔠𝔬𝔡𝔢",
    };
    for (const auto& part : parts) {
        SCOPED_TRACE(part);
        const std::string once = part + "\n<|endoftext|>";
        const Ids alone = encoding->encodeWithSpecialTokens(once);
        Ids expected;
        std::string repeated;
        for (int copy = 0; copy < 3; ++copy) {
            repeated += once;
            expected.insert(expected.end(), alone.begin(), alone.end());
        }
        EXPECT_EQ(encoding->encodeWithSpecialTokens(repeated), expected);
        EXPECT_EQ(encoding->decode(encoding->encode(repeated)), repeated);
    }
}

TEST(Encoding, DecodeRefusesUnknownIds) {
    auto encoding = test::testEncoding("cl100k_base");
    ASSERT_TRUE(encoding);
    EXPECT_THROW(encoding->decode(Ids{100256}), std::out_of_range);  // a gap before the specials
    EXPECT_THROW(encoding->decode(Ids{200000}), std::out_of_range);
    EXPECT_EQ(encoding->decode(Ids{100257}), "<|endoftext|>");
}

TEST(Encoding, SplitsWithTheJitWhereAvailable) {
    // Not a requirement, but on x86-64 and ARM64 builds of PCRE2 the JIT is
    // present; losing it would silently cost most of the speed.
    auto encoding = test::testEncoding("cl100k_base");
    ASSERT_TRUE(encoding);
#if defined(__x86_64__) || defined(__aarch64__)
    EXPECT_TRUE(encoding->usesJit());
#endif
}

TEST(EncodingCatalog, MapsModelsToEncodings) {
    struct Case {
        const char* model;
        std::optional<std::string_view> encoding;
    };
    const std::vector<Case> cases = {
        {"gpt-4", "cl100k_base"},
        {"gpt-4-0613", "cl100k_base"},
        {"gpt-4-1106-preview", "cl100k_base"},
        {"gpt-3.5-turbo", "cl100k_base"},
        {"gpt-3.5-turbo-16k", "cl100k_base"},
        {"gpt-35-turbo", "cl100k_base"},
        {"ft:gpt-3.5-turbo:org:custom:id", "cl100k_base"},
        {"text-embedding-ada-002", "cl100k_base"},
        {"text-davinci-003", "p50k_base"},
        {"code-davinci-002", "p50k_base"},
        {"text-davinci-edit-001", "p50k_edit"},
        {"davinci", "r50k_base"},
        {"text-ada-001", "r50k_base"},
        {"gpt-4o", std::nullopt},  // another encoding, not one of ours
        {"", std::nullopt},
        {"GPT-4", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(encodingNameForModel(c.model), c.encoding);
    }
}

TEST(Tokenizer, SharesOneEncodingPerName) {
    auto& tokenizer = test::buildTreeTokenizer();
    auto gpt4 = tokenizer.encodingForModel("gpt-4");
    ASSERT_TRUE(gpt4);
    EXPECT_EQ(gpt4->name(), "cl100k_base");
    EXPECT_EQ(gpt4, tokenizer.encoding("cl100k_base"));
    EXPECT_EQ(tokenizer.encodingForModel("no-such-model"), nullptr);
    EXPECT_EQ(tokenizer.encoding("o200k_base"), nullptr);
    for (const auto& spec : publishedEncodings()) {
        auto encoding = tokenizer.encoding(spec.name);
        ASSERT_TRUE(encoding) << spec.name;
        EXPECT_EQ(encoding->specialTokens().size(), spec.specials.size());
    }
    EXPECT_EQ(tokenizer.encoding("p50k_edit")->vocabularySize(), 50284u);
    EXPECT_EQ(tokenizer.encoding("cl100k_base")->vocabularySize(), 100261u);
}

}  // namespace
}  // namespace morlane
