#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tokenizer/PieceMemo.h"

namespace morlane {
namespace {

// Pieces are views into one text; the memo compares their bytes, so a piece
// seen again elsewhere in the text is found, and pieces that share a prefix
// or a hash slot are told apart.
TEST(PieceMemo, FindsWhatItWasToldByBytesNotByPlace) {
    const std::string text = "明天开会 明天 明天开会 明天开会吧";
    const std::string_view all(text);
    const std::string_view meeting = all.substr(0, 12);   // 明天开会
    const std::string_view tomorrow = all.substr(13, 6);  // 明天
    PieceMemo memo;
    EXPECT_EQ(memo.find(meeting), std::nullopt);
    memo.remember(meeting, 0, 3);
    memo.remember(tomorrow, 3, 1);

    const auto again = memo.find(all.substr(20, 12));  // the second 明天开会
    ASSERT_TRUE(again);
    EXPECT_EQ(again->first, 0u);
    EXPECT_EQ(again->count, 3u);
    const auto shorter = memo.find(all.substr(0, 6));  // 明天, from the first word
    ASSERT_TRUE(shorter);
    EXPECT_EQ(shorter->first, 3u);
    EXPECT_EQ(memo.find(all.substr(33)), std::nullopt);    // 明天开会吧: longer
    EXPECT_EQ(memo.find(all.substr(3, 9)), std::nullopt);  // 天开会: a suffix

    // Told again, the first answer stands.
    memo.remember(all.substr(20, 12), 9, 3);
    EXPECT_EQ(memo.find(meeting)->first, 0u);
    EXPECT_EQ(memo.size(), 2u);
}

TEST(PieceMemo, KeepsEverythingAsItGrowsAndStopsAtItsBound) {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < PieceMemo::kMaxEntries + 100; ++i)
        pieces.push_back("piece-" + std::to_string(i));
    PieceMemo memo;
    for (std::size_t i = 0; i < pieces.size(); ++i) memo.remember(pieces[i], i * 2, i % 5 + 1);
    EXPECT_EQ(memo.size(), PieceMemo::kMaxEntries);
    for (std::size_t i = 0; i < PieceMemo::kMaxEntries; i += 997) {
        SCOPED_TRACE(pieces[i]);
        const auto found = memo.find(pieces[i]);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->first, i * 2);
        EXPECT_EQ(found->count, i % 5 + 1);
    }
    EXPECT_EQ(memo.find(pieces.back()), std::nullopt);
}

}  // namespace
}  // namespace morlane
