/*
 * Checks how rank files are loaded, from the installed files down to single lines of text. The
 * file tests go through Tokenizer, which compares a file with its recorded hash; the others hand
 * text straight to parseRankFile() and, for the last two, build an Encoding from the table.
 * Failures are told apart by the code of the TokenizerError where one is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Base64.h"
#include "platform/FileIO.h"
#include "tests/support/TempDir.h"
#include "tokenizer/EncodingCatalog.h"
#include "tokenizer/RankFile.h"
#include "tokenizer/Tokenizer.h"
#include "tokenizer/TokenizerError.h"

namespace morlane {
namespace {

std::string installedFile(const char* name) {
    return toString(readWholeFile(std::filesystem::path(MORLANE_TOKENIZER_TEST_RANKS) / name));
}

// Builds a new Tokenizer for each call, so a file rewritten between two calls is read afresh.
TokenizerError::Code loadError(const std::filesystem::path& folder, std::string_view encoding) {
    try {
        Tokenizer(folder).encoding(encoding);
    } catch (const TokenizerError& error) {
        return error.code();
    }
    ADD_FAILURE() << "loaded without an error";
    // ADD_FAILURE does not leave the function, so a value is still needed; no caller expects this
    // one.
    return TokenizerError::Code::badPattern;
}

TEST(RankFile, InstalledFilesMatchTheirRecordedHashes) {
    for (const auto& spec : publishedEncodings()) {
        SCOPED_TRACE(spec.name);
        EXPECT_EQ(sha256Hex(installedFile(std::string(spec.rankFile).c_str())),
                  spec.rankFileSha256);
    }
}

TEST(RankFile, RefusesAFileWhoseHashDiffers) {
    test::TempDir dir;
    std::string text = installedFile("r50k_base.tiktoken");
    // Swap the ranks of two lines: still a well-formed table, but the wrong one.
    std::size_t first = text.find(" 0\n");
    // Both places are found before either is changed: once the first line ends in " 1", this
    // search could stop there instead.
    std::size_t second = text.find(" 1\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    text[first + 1] = '1';
    text[second + 1] = '0';
    dir.write("r50k_base.tiktoken", text);
    EXPECT_EQ(loadError(dir.path(), "r50k_base"), TokenizerError::Code::checksumMismatch);

    // Half a file may end in the middle of a line, yet the code expected is the hash mismatch, not
    // malformedFile: the hash is judged before the lines are parsed.
    dir.write("r50k_base.tiktoken", text.substr(0, text.size() / 2));
    EXPECT_EQ(loadError(dir.path(), "r50k_base"), TokenizerError::Code::checksumMismatch);
}

TEST(RankFile, ReportsAMissingFile) {
    test::TempDir dir;
    EXPECT_EQ(loadError(dir.path(), "cl100k_base"), TokenizerError::Code::fileUnreadable);
}

TEST(RankFile, ParsesThePlainForm) {
    // The tokens are "a", "b" and "ab". Ranks may leave gaps: 7 follows 1, the size is still 3,
    // and rank 5 has no bytes. The blank last line is skipped.
    RankTable table = parseRankFile("YQ== 0\nYg== 1\nYWI= 7\n\n", "test");
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.find("ab"), 7u);
    EXPECT_EQ(table.bytes(1), "b");
    EXPECT_EQ(table.bytes(5), std::nullopt);
    EXPECT_EQ(table.find("abc"), std::nullopt);
}

TEST(RankFile, RefusesMalformedLines) {
    const std::vector<std::string> cases = {
        "YQ==\n",            // no rank
        "YQ== x\n",          // rank not a number
        "YQ== 1x\n",         // trailing junk
        "YQ== -1\n",         // negative
        "YQ== \n",           // empty rank
        "Y*== 0\n",          // not base64
        " 0\n",              // empty token
        "YQ== 0\nYQ== 1\n",  // same bytes twice
        "YQ== 0\nYg== 0\n",  // same rank twice
        "YQ== 99999999999\n",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        try {
            parseRankFile(text, "test");
            ADD_FAILURE() << "accepted";
        } catch (const TokenizerError& error) {
            EXPECT_EQ(error.code(), TokenizerError::Code::malformedFile);
        }
    }
}

TEST(RankFile, AnEncodingNeedsEveryByte) {
    // Without a rank for each single byte some texts could not be encoded.
    EXPECT_THROW(Encoding("tiny", parseRankFile("YQ== 0\n", "test"), "\\S+", {}), TokenizerError);
}

TEST(RankFile, ABrokenPatternIsReported) {
    std::string table;
    // All 256 bytes get a rank, so that the constructor has only the pattern left to refuse. The
    // view is given its length because byte 0 would end a C string.
    for (int byte = 0; byte < 256; ++byte) {
        char c = static_cast<char>(byte);
        table += base64Encode(std::string_view(&c, 1)) + " " + std::to_string(byte) + "\n";
    }
    try {
        Encoding("tiny", parseRankFile(table, "test"), "(unclosed", {});
        ADD_FAILURE() << "accepted";
    } catch (const TokenizerError& error) {
        EXPECT_EQ(error.code(), TokenizerError::Code::badPattern);
    }
}

}  // namespace
}  // namespace morlane
