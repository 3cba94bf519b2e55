#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tokenizer/BytePairMerge.h"

namespace morlane {
namespace {

// Every byte ranked as itself, plus a few merges, small enough to work out by
// hand. Long pieces take the heap path and short ones the scan, so each case
// runs at both lengths.
RankTable tinyTable() {
    RankTable table;
    for (int byte = 0; byte < 256; ++byte) {
        char c = static_cast<char>(byte);
        table.add(std::string_view(&c, 1), static_cast<Rank>(byte));
    }
    table.add("aa", 256);
    table.add("aaaa", 257);
    table.add("bc", 258);
    table.add("ab", 259);
    return table;
}

std::vector<Rank> merge(const std::string& piece) {
    static const RankTable table = tinyTable();
    std::vector<Rank> out;
    bytePairEncode(piece, table, out);
    return out;
}

std::vector<Rank> repeat(const std::vector<Rank>& ids, int times) {
    std::vector<Rank> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), ids.begin(), ids.end());
    return out;
}

TEST(BytePairMerge, MergesLowestRankFirstAndLeftmostOnATie) {
    struct Case {
        std::string piece;
        std::vector<Rank> ids;
    };
    const std::vector<Case> cases = {
        {"a", {97}},          {"aaa", {256, 97}},  // the left pair of equal rank merges first
        {"aaaa", {257}},      {"aaaaa", {257, 97}},
        {"abc", {97, 258}},                              // bc (258) merges before ab (259)
        {"abab", {259, 259}}, {"xyz", {120, 121, 122}},  // nothing to merge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        EXPECT_EQ(merge(c.piece), c.ids);
        // The same piece repeated past the heap threshold merges the same way
        // within each repetition where the repetitions cannot join.
        std::string longPiece;
        for (int i = 0; i < 100; ++i) longPiece += c.piece + "|";
        EXPECT_EQ(merge(longPiece), repeat(
                                        [&] {
                                            auto ids = c.ids;
                                            ids.push_back('|');
                                            return ids;
                                        }(),
                                        100));
    }
}

TEST(BytePairMerge, LongRunsOfOneByte) {
    for (int length : {127, 128, 129, 10001}) {
        SCOPED_TRACE(length);
        std::vector<Rank> expected(static_cast<std::size_t>(length / 4), 257);
        if (length % 4 >= 2) expected.push_back(256);
        if (length % 2 == 1) expected.push_back(97);
        EXPECT_EQ(merge(std::string(static_cast<std::size_t>(length), 'a')), expected);
    }
}

}  // namespace
}  // namespace morlane
