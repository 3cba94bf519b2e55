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
