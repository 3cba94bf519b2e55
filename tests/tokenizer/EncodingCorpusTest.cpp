// Our ids against those of an independent implementation (the npm package
// `tiktoken`), recorded in tests/data/tokenizer by
// scripts/tokenizer/make-golden.mjs for every published encoding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Base64.h"
#include "tests/tokenizer/TokenizerTestData.h"
#include "tokenizer/RankFile.h"

namespace morlane {
namespace {

std::filesystem::path corpusFolder() {
    const char* data = std::getenv("MORLANE_TEST_DATA");
    return std::filesystem::path(data ? data : "tests/data") / "tokenizer";
}

std::vector<std::vector<std::string>> readRows(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
        if (!line.empty() && line.back() == '\t') fields.emplace_back();  // empty last field
        rows.push_back(fields);
    }
    return rows;
}

std::string joinIds(const std::vector<Rank>& ids) {
    std::string out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(ids[i]);
    }
    return out;
}

TEST(EncodingCorpus, MatchesTheIndependentTokenizerForEveryEncoding) {
    std::map<std::string, std::string> texts;
    for (const auto& row : readRows(corpusFolder() / "corpus-texts.tsv")) {
        ASSERT_EQ(row.size(), 2u);
        auto bytes = base64Decode(row[1]);
        ASSERT_TRUE(bytes) << row[0];
        texts[row[0]] = toString(*bytes);
    }
    auto rows = readRows(corpusFolder() / "corpus-ids.tsv");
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
        std::string list = joinIds(ids);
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
