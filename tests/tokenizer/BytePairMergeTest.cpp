#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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

// Every byte, and every sequence of two to four letters from "abc" under a
// shuffled rank: a random piece over those letters merges many times, in an
// order that depends on every rank, with equal pairs at several places.
RankTable shuffledTable() {
    RankTable table;
    for (int byte = 0; byte < 256; ++byte) {
        char c = static_cast<char>(byte);
        table.add(std::string_view(&c, 1), static_cast<Rank>(byte));
    }
    std::vector<std::string> sequences;
    for (std::string s : {"a", "b", "c"}) {
        for (char x : std::string("abc")) {
            sequences.push_back(s + x);
            for (char y : std::string("abc")) {
                sequences.push_back(s + x + y);
                for (char z : std::string("abc")) sequences.push_back(s + x + y + z);
            }
        }
    }
    std::vector<Rank> ranks(sequences.size());
    for (std::size_t i = 0; i < ranks.size(); ++i) ranks[i] = static_cast<Rank>(1000 + i);
    std::shuffle(ranks.begin(), ranks.end(), std::mt19937(7));
    for (std::size_t i = 0; i < sequences.size(); ++i) table.add(sequences[i], ranks[i]);
    return table;
}

// Merging as the definition reads, one string per part: join the adjacent
// pair of lowest rank, the leftmost on a tie, until no pair joins.
std::vector<Rank> mergeByDefinition(const std::string& piece, const RankTable& table) {
    std::vector<std::string> parts;
    for (char c : piece) parts.emplace_back(1, c);
    for (;;) {
        std::size_t best = parts.size();
        Rank bestRank = RankTable::kNoRank;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            Rank rank = table.rankOf(parts[i] + parts[i + 1]);
            if (rank < bestRank) {
                best = i;
                bestRank = rank;
            }
        }
        if (best == parts.size()) break;
        parts[best] += parts[best + 1];
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    std::vector<Rank> ids;
    for (const auto& part : parts) ids.push_back(table.rankOf(part));
    return ids;
}

TEST(BytePairMerge, MergesAsTheDefinitionAtEveryLength) {
    // Lengths around the scan's blocks of eight and of four, and around the
    // length where long pieces move to the heap.
    const RankTable table = shuffledTable();
    std::mt19937 random(42);
    for (std::size_t length : {2,  3,  4,  5,   7,   8,   9,   15,  16,  17,  31,  32,  33,
                               63, 64, 65, 127, 128, 129, 254, 255, 256, 257, 300, 1000}) {
        for (int round = 0; round < 20; ++round) {
            std::string piece;
            // Mostly letters that merge, now and then a byte that stops them.
            for (std::size_t i = 0; i < length; ++i) {
                auto draw = random() % 16;
                piece += draw < 15 ? static_cast<char>('a' + draw % 3) : '|';
            }
            SCOPED_TRACE(piece);
            std::vector<Rank> out;
            bytePairEncode(piece, table, out);
            ASSERT_EQ(out, mergeByDefinition(piece, table));
        }
    }
}

TEST(BytePairMerge, LongRunsOfOneByte) {
    for (int length : {127, 128, 129, 255, 256, 257, 10001}) {
        SCOPED_TRACE(length);
        std::vector<Rank> expected(static_cast<std::size_t>(length / 4), 257);
        if (length % 4 >= 2) expected.push_back(256);
        if (length % 2 == 1) expected.push_back(97);
        EXPECT_EQ(merge(std::string(static_cast<std::size_t>(length), 'a')), expected);
    }
}

}  // namespace
}  // namespace morlane
