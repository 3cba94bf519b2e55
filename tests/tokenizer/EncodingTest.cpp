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
