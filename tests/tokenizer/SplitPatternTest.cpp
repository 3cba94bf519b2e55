#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tokenizer/EncodingCatalog.h"
#include "tokenizer/SplitPattern.h"

namespace morlane {
namespace {

std::vector<std::string> pieces(const SplitPattern& pattern, std::string_view text) {
    std::vector<std::string> out;
    pattern.forEachPiece(text, [&](std::string_view piece) { out.emplace_back(piece); });
    return out;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += part;
    return out;
}

TEST(SplitPattern, CutsTextAsTheEncodingsExpect) {
    SplitPattern cl100k(std::string(findEncodingSpec("cl100k_base")->pattern));
    SplitPattern r50k(std::string(findEncodingSpec("r50k_base")->pattern));
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(pieces(cl100k, "I'LL don't"), (Pieces{"I", "'LL", " don", "'t"}));
    EXPECT_EQ(pieces(r50k, "I'LL don't"), (Pieces{"I", "'", "LL", " don", "'t"}));
    EXPECT_EQ(pieces(cl100k, "12345 x"), (Pieces{"123", "45", " x"}));
    EXPECT_EQ(pieces(r50k, "12345 x"), (Pieces{"12345", " x"}));
    EXPECT_EQ(pieces(cl100k, "a  \n\nb"), (Pieces{"a", "  \n\n", "b"}));
    EXPECT_EQ(pieces(cl100k, "x   y"), (Pieces{"x", "  ", " y"}));
    EXPECT_EQ(pieces(cl100k, "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5"),
              (Pieces{"\xC3\xA9t\xC3\xA9", " \xE6\x97\xA5"}));
    EXPECT_TRUE(pieces(cl100k, "").empty());
    // U+180E is a format character, so it goes with the blank before it as
    // a symbol; U+3000 is white space.
    EXPECT_EQ(pieces(cl100k, " \xE1\xA0\x8E."), (Pieces{" \xE1\xA0\x8E."}));
    EXPECT_EQ(pieces(r50k, " \xE1\xA0\x8E."), (Pieces{" \xE1\xA0\x8E."}));
    EXPECT_EQ(pieces(cl100k, " \xE3\x80\x80."), (Pieces{" ", "\xE3\x80\x80", "."}));
}

// Letters and numbers newer than the PCRE2 we may be built against split as
// letters and numbers, not as symbols. Each cut was checked against the npm
// package `tiktoken`: its ids for the whole text are its ids for these
// pieces one by one.
TEST(SplitPattern, CutsNewerLettersAndNumbersAsLettersAndNumbers) {
    SplitPattern cl100k(std::string(findEncodingSpec("cl100k_base")->pattern));
    SplitPattern r50k(std::string(findEncodingSpec("r50k_base")->pattern));
    // U+16130..U+16133, Gurung Khema digits (16.0).
    const std::string digits = "\xF0\x96\x84\xB0\xF0\x96\x84\xB1\xF0\x96\x84\xB2\xF0\x96\x84\xB3";
    const std::string nagMundariDigit = "\xF0\x9E\x93\xB0";  // U+1E4F0 (15.0)
    const std::string kaktovikZero = "\xF0\x9D\x8B\x80";     // U+1D2C0 (15.0)
    const std::string cjkIdeograph = "\xF0\xAE\xAF\xB0";     // U+2EBF0 (15.1)
    struct Case {
        const SplitPattern* pattern;
        std::string text;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {&cl100k, digits, {digits.substr(0, 12), digits.substr(12)}},
        {&r50k, digits + ".", {digits, "."}},
        {&cl100k, "x" + nagMundariDigit + "1234", {"x", nagMundariDigit + "12", "34"}},
        {&cl100k, kaktovikZero + "ab", {kaktovikZero, "ab"}},
        {&cl100k, "ab" + cjkIdeograph + ".", {"ab" + cjkIdeograph, "."}},
        {&r50k, "ab" + cjkIdeograph + ".", {"ab" + cjkIdeograph, "."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pieces(*c.pattern, c.text), c.pieces);
    }
}

TEST(SplitPattern, LeavesNoTextBehindInHugeRuns) {
    // Past ten million steps PCRE2 gives up on a match by default, which
    // would silently drop the rest of a pasted text from the count.
    SplitPattern cl100k(std::string(findEncodingSpec("cl100k_base")->pattern));
    const std::vector<std::string> texts = {
        std::string(12'000'000, ' ') + "x",
        std::string(6'000'000, '\n') + std::string(6'000'000, '\t') + "end",
    };
    for (const auto& text : texts) {
        auto parts = pieces(cl100k, text);
        EXPECT_LE(parts.size(), 4u);
        EXPECT_EQ(joined(parts).size(), text.size());
    }
}

}  // namespace
}  // namespace morlane
