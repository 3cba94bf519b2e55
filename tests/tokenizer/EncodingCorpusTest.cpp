// Our ids against those of an independent implementation (the npm package
// `tiktoken`), recorded in tests/data/tokenizer by
// scripts/tokenizer/make-golden.mjs for every published encoding.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/Base64.h"
#include "tests/tokenizer/GoldenTable.h"
#include "tests/tokenizer/TokenizerTestData.h"
#include "tokenizer/RankFile.h"

namespace morlane {
namespace {

TEST(EncodingCorpus, MatchesTheIndependentTokenizerForEveryEncoding) {
    std::map<std::string, std::string> texts;
    for (const auto& row : test::readGoldenRows(test::goldenFolder() / "corpus-texts.tsv")) {
        ASSERT_EQ(row.size(), 2u);
        auto bytes = base64Decode(row[1]);
        ASSERT_TRUE(bytes) << row[0];
        texts[row[0]] = toString(*bytes);
    }
    auto rows = test::readGoldenRows(test::goldenFolder() / "corpus-ids.tsv");
    ASSERT_GE(rows.size(), 4 * texts.size()) << "corpus files missing or short";

    for (const auto& row : rows) {
        // name, mode, encoding, count, SHA-256 of the id list, the list or "-"
        ASSERT_EQ(row.size(), 6u);
        SCOPED_TRACE(row[2] + " " + row[1] + " " + row[0]);
        auto encoding = test::testEncoding(row[2]);
        ASSERT_TRUE(encoding);
        const std::string& text = texts.at(row[0]);
        auto ids =
            row[1] == "special" ? encoding->encodeWithSpecialTokens(text) : encoding->encode(text);
        std::string list = test::joinIds(ids);
        EXPECT_EQ(ids.size(), std::stoul(row[3]));
        if (row[5] != "-") {
            EXPECT_EQ(list, row[5]);
        } else {
            EXPECT_EQ(sha256Hex(list), row[4]);
        }
        EXPECT_EQ(encoding->decode(ids), text);
    }
}

}  // namespace
}  // namespace morlane
