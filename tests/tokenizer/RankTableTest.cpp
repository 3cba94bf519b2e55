#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tokenizer/RankTable.h"

namespace morlane {
namespace {

using namespace std::string_literals;

// Sequences of every length from one byte to past two words, many sharing
// their first eight bytes, so a lookup must tell them apart by length and by
// the bytes after the head.
std::vector<std::string> sequences() {
    std::vector<std::string> out;
    for (std::size_t length = 1; length <= 20; ++length) {
        out.push_back(std::string(length, 'x'));
        std::string differsAtEnd(length, 'x');
        differsAtEnd.back() = '\xE3';
        if (length > 1) out.push_back(differsAtEnd);
    }
    out.push_back("\x00\x00\x00"s);  // a head of zero bytes
    return out;
}

TEST(RankTable, FindsEveryLengthAndOnlyWhatItHolds) {
    RankTable table;
    const auto held = sequences();
    for (std::size_t i = 0; i < held.size(); ++i) {
        ASSERT_TRUE(table.add(held[i], static_cast<Rank>(i * 3)));
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(held[i].size());
        EXPECT_EQ(table.rankOf(held[i]), i * 3);
        EXPECT_EQ(table.bytes(static_cast<Rank>(i * 3)), held[i]);
    }
    const std::vector<std::string> absent = {
        "",
        "y",
        "xy",
        "\x00\x00"s,
        "\x00\x00\x00\x00"s,
        "xxxxxxxxy",           // the head of a held sequence, another tail
        "xxxxxxxxxxxxxxxy",    // two words, the second one differs
        std::string(21, 'x'),  // longer than anything held
        std::string(300, 'x'),
        std::string(8, 'x') + '\0',  // a held head, a zero tail byte
    };
    for (const auto& bytes : absent) {
        SCOPED_TRACE(bytes.size());
        EXPECT_EQ(table.rankOf(bytes), RankTable::kNoRank);
        EXPECT_EQ(table.find(bytes), std::nullopt);
    }
}

TEST(RankTable, RefusesRepeatsEmptyBytesAndTheMissingRank) {
    RankTable table;
    EXPECT_TRUE(table.add("ab", 1));
    EXPECT_TRUE(table.add("abcdefghij", 2));
    EXPECT_FALSE(table.add("ab", 3));          // bytes taken
    EXPECT_FALSE(table.add("abcdefghij", 4));  // bytes taken, past the head
    EXPECT_FALSE(table.add("abc", 1));         // rank taken
    EXPECT_FALSE(table.add("", 5));
    EXPECT_FALSE(table.add("q", RankTable::kNoRank));
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.rankOf("abc"), RankTable::kNoRank);
}

TEST(RankTable, KeepsFindingAsItGrows) {
    // Many more sequences than the first index holds, without a reserve.
    RankTable table;
    for (Rank rank = 0; rank < 5000; ++rank) {
        ASSERT_TRUE(table.add("seq" + std::to_string(rank * 7919), rank));
    }
    for (Rank rank = 0; rank < 5000; ++rank) {
        ASSERT_EQ(table.rankOf("seq" + std::to_string(rank * 7919)), rank);
    }
    EXPECT_EQ(table.rankOf("seq1"), RankTable::kNoRank);
}

}  // namespace
}  // namespace morlane
