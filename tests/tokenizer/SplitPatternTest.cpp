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

// The pattern as the encoding splits with it: the plain classes for a text
// without newer letters and numbers, the long ones otherwise.
SplitPattern encodingPattern(std::string_view name) {
    const EncodingSpec* spec = findEncodingSpec(name);
    return SplitPattern(std::string(spec->pattern), std::string(spec->plainPattern));
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(SplitPattern, FindsNewerLettersAndNumbersWhereverTheyAre) {
    struct Case {
        std::string text;
        bool holds;
    };
    const std::string other = "h\xC3\xA9 \xE6\x97\xA5\xE3\x81\x8B\xEA\xB0\x80\xF0\x9F\x98\x80";
    const std::vector<Case> cases = {
        {"", false},
        {"plain ASCII text, long enough for whole words of it", false},
        // Latin, CJK, kana, Hangul, an emoji: other characters of the same
        // lead bytes, E1, EA and F0 among them.
        {other, false},
        {utf8(0x1C80) + utf8(0xA7C0) + utf8(0xAC00) + utf8(0x1F600) + utf8(0x20000), false},
        // First and last of ranges, and the neighbours just outside them.
        {utf8(0x1C89), true},
        {utf8(0x1C8A), true},
        {utf8(0x1C88) + utf8(0x1C8B), false},
        {utf8(0xA7CB), true},
        {utf8(0xA7CD), true},
        {utf8(0xA7CA) + utf8(0xA7CE) + utf8(0xA7D9) + utf8(0xA7DD), false},
        {utf8(0xA7DA), true},
        {utf8(0xA7DC), true},
        {utf8(0x10D40), true},  // a number just before letters
        {utf8(0x10D49), true},
        {utf8(0x10D4A), true},
        {utf8(0x10D85), true},
        {utf8(0x10D3F) + utf8(0x10D66) + utf8(0x10D6E) + utf8(0x10D86), false},
        {utf8(0x1E5F0), true},
        {utf8(0x1E5FA), true},
        {utf8(0x1E5CF) + utf8(0x1E5EE) + utf8(0x1E5FB), false},
        {utf8(0x2B739), true},
        {utf8(0x2B738) + utf8(0x2B73A), false},
        {utf8(0x31350), true},
        {utf8(0x323AF), true},
        {utf8(0x3134F) + utf8(0x323B0), false},
        // At the start, in the middle and at the end, beside other multibyte
        // characters and across the eight-byte steps of the scan.
        {utf8(0x16130) + "abcdefghijklmnop", true},
        {"abcdefghijk" + utf8(0x1CCF0) + "lmnop", true},
        {"1234567" + utf8(0xA7CC) + "abcdefgh", true},
        {"12345678" + utf8(0x1C89), true},
        {"abcdefghijklmnop" + utf8(0x2EE5D), true},
        {other + utf8(0x1D2C0) + other, true},
        {utf8(0xAC00) + utf8(0xA7DB) + utf8(0xAC01), true},
        {utf8(0x1F600) + utf8(0x1E4F9), true},
        // Ill-formed: cut short, overlong, broken by another byte, stray
        // continuation bytes. A lead byte that turns out to start nothing
        // does not hide a character after it.
        {"\xF0\x96\x84", false},
        {"\xE1\xB2", false},
        {"\xEA\x9F", false},
        {"\xF0\x96\x84"
         "A",
         false},
        {"\xE1\xB2"
         "A",
         false},
        {"\xF0\x81\xB2\x89", false},  // U+1C89 in four bytes
        {"\xB2\x89\x9F\x8B\x96\x84\xB0", false},
        {"\xF0" + utf8(0x16130), true},
        {"\xE1" + utf8(0x1C89), true},
        {"\x80\xF0\x96" + utf8(0xA7CB), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(holdsNewerLetterOrNumber(c.text), c.holds);
    }
}

// The encodings' patterns cut with the long classes only from the last point
// no piece reaches across before a newer letter or number to the first such
// point after it, and the pieces are the long pattern's over the whole text.
TEST(SplitPattern, CutsWithTheLongClassesOnlyAroundNewerLettersAndNumbers) {
    const std::string letter = utf8(0x1E4D0);  // Nag Mundari (15.0)
    const std::string number = utf8(0x16130);  // a Gurung Khema digit (16.0)
    const std::string latin = utf8(0xA7CB);    // a Latin letter (16.0), in 3 bytes
    struct Case {
        std::string text;
        // The runs of consecutive pieces the long pattern cut, each joined.
        std::vector<std::string> longRuns;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"plain words only,\nand 123 more", {}},
        {letter, {letter}},
        // At the start and at the end: from or to the first or last blank
        // after a letter.
        {letter + "abc def ghi", {letter + "abc"}},
        {"abc def ghi" + letter, {" ghi" + letter}},
        {letter + "x one two y" + number, {letter + "x", " y" + number}},
        // Two stretches, apart, and touching (they make one run).
        {"x" + letter + " y plain words here z" + number + " w",
         {"x" + letter + " y", " z" + number + " w"}},
        {"x" + letter + " y z" + number + " w", {"x" + letter + " y z" + number + " w"}},
        // Several in one stretch, one of them of three bytes.
        {"a" + letter + "b" + latin + "c rest of it", {"a" + letter + "b" + latin + "c"}},
        // No point to cut at: the whole text.
        {"abc" + letter + "def.ghi," + number + "jkl",
         {"abc" + letter + "def.ghi," + number + "jkl"}},
        {"12345" + number + "678 end", {"12345" + number + "678"}},
        {"x it's" + letter + "'s y", {" it's" + letter + "'s"}},
        {"line one\n" + letter + "\nline", {"\n" + letter + "\nline"}},
        {"word   " + number + "   word", {"   " + number + "   word"}},
        // CJK, kana and Hangul around them, with CJK punctuation.
        {"\xE6\x97\xA5\xE6\x9C\xAC" + letter + "\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82\xE6\xAC\xA1",
         {"\xE6\x97\xA5\xE6\x9C\xAC" + letter + "\xE3\x81\xA7\xE3\x81\x99"}},
        {"\xE6\x96\x87\xE3\x80\x82" + number + "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x80\x81\xE5\xBE\x8C",
         {"\xE3\x80\x82" + number + "\xE6\xBC\xA2\xE5\xAD\x97"}},
        {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 " + latin + "\xEA\xB0\x80\xEB\x82\x98 \xEB\x8B\xA4",
         {" " + latin + "\xEA\xB0\x80\xEB\x82\x98"}},
    };
    for (const char* name : {"cl100k_base", "r50k_base"}) {
        SCOPED_TRACE(name);
        const SplitPattern split = encodingPattern(name);
        const SplitPattern whole(std::string(findEncodingSpec(name)->pattern));
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.text));
            std::vector<std::string> cut;
            std::vector<std::string> longRuns;
            bool lastWasLong = false;
            split.forEachPieceAndPattern(c.text, [&](std::string_view piece, bool isLong) {
                cut.emplace_back(piece);
                if (isLong && lastWasLong) {
                    longRuns.back() += piece;
                } else if (isLong) {
                    longRuns.emplace_back(piece);
                }
                lastWasLong = isLong;
            });
            EXPECT_EQ(cut, pieces(whole, c.text));
            EXPECT_EQ(longRuns, c.longRuns);
        }
    }
}

TEST(SplitPattern, CutsTextAsTheEncodingsExpect) {
    SplitPattern cl100k = encodingPattern("cl100k_base");
    SplitPattern r50k = encodingPattern("r50k_base");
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
    SplitPattern cl100k = encodingPattern("cl100k_base");
    SplitPattern r50k = encodingPattern("r50k_base");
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
