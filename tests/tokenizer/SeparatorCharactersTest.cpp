// Every white-space and format character, next to letters, blanks,
// punctuation and line breaks, against the ids of the npm package `tiktoken`
// (recorded in tests/data/tokenizer/separator-ids.tsv by
// scripts/tokenizer/make-golden.mjs). Which of them count as white space is
// up to the split pattern, so a regular-expression library that changes its
// idea of white space shows up here instead of in users' counts.
#include <gtest/gtest.h>

#include <string>

#include "platform/Base64.h"
#include "tests/tokenizer/GoldenTable.h"
#include "tests/tokenizer/TokenizerTestData.h"

namespace morlane {
namespace {

TEST(SeparatorCharacters, SplitAsTheIndependentTokenizerSplitsThem) {
    auto rows = test::readGoldenRows(test::goldenFolder() / "separator-ids.tsv");
    ASSERT_FALSE(rows.empty()) << "separator-ids.tsv is missing";
    // "# character, setting, text" and then one column per encoding.
    const std::vector<std::string> header = rows.front();
    ASSERT_GT(header.size(), 3u);
    rows.erase(rows.begin());

    bool sawMongolianVowelSeparator = false;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), header.size());
        sawMongolianVowelSeparator |= row[0] == "U+180E";
        auto bytes = base64Decode(row[2]);
        ASSERT_TRUE(bytes) << row[0] << " " << row[1];
        const std::string text = toString(*bytes);
        for (std::size_t column = 3; column < header.size(); ++column) {
            auto encoding = test::testEncoding(header[column]);
            ASSERT_TRUE(encoding) << header[column];
            EXPECT_EQ(test::joinIds(encoding->encode(text)), row[column])
                << row[0] << " " << row[1] << " in " << header[column];
        }
    }
    // The character that set this table up: PCRE2 still files it as a space.
    EXPECT_TRUE(sawMongolianVowelSeparator);
}

}  // namespace
}  // namespace morlane
