#include "conversation/core/DownloadFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempDir.h"

namespace morlane {
namespace {

TEST(DownloadFileTest, SuggestedNamesBecomePlainFileNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},
        {"/abs/path/data.csv", "data.csv"},
        {"C:\\Users\\x\\evil.exe", "evil.exe"},
        {"dir/", "download"},
        {"", "download"},
        {"..", "download"},
        {".", "download"},
        {"   ", "download"},
        {"a\nb\tc.txt", "abc.txt"},
        {"txt\u202Eexe.txt", "txtexe.txt"},
        {"name\xff.bin", "name\uFFFD.bin"},
        {"résumé 2024.docx", "résumé 2024.docx"},
    };
    for (const auto& [suggested, expected] : cases)
        EXPECT_EQ(plainDownloadName(suggested), expected) << suggested;
}

TEST(DownloadFileTest, NumberedNamesGoBeforeTheExtension) {
    EXPECT_EQ(numberedFileName("name.ext", 0), "name.ext");
    EXPECT_EQ(numberedFileName("name.ext", 1), "name (1).ext");
    EXPECT_EQ(numberedFileName("archive.tar.gz", 2), "archive.tar (2).gz");
    EXPECT_EQ(numberedFileName("README", 3), "README (3)");
    EXPECT_EQ(numberedFileName(".hidden", 1), ".hidden (1)");
    const std::string longName = std::string(300, 'a') + ".txt";
    const std::string fitted = numberedFileName(longName, 12);
    EXPECT_LE(fitted.size(), 255u);
    EXPECT_TRUE(fitted.ends_with(" (12).txt")) << fitted;
    // A cut never splits a character.
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "é";
    const std::string cut = numberedFileName(accents + ".txt", 1);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_TRUE(cut.ends_with(" (1).txt"));
    EXPECT_EQ(cut.find("\xc3 "), std::string::npos);
}

TEST(DownloadFileTest, ReservesTheFirstFreeNameAndNeverAnExistingFile) {
    test::TempDir dir;
    const auto folder = dir / "Downloads";  // missing: made on demand
    const auto first = reserveDownloadFile(folder, "../name.ext");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, folder / "name.ext");
    std::ofstream(*first) << "kept";
    const auto second = reserveDownloadFile(folder, "name.ext");
    const auto third = reserveDownloadFile(folder, "name.ext");
    ASSERT_TRUE(second && third);
    EXPECT_EQ(*second, folder / "name (1).ext");
    EXPECT_EQ(*third, folder / "name (2).ext");
    std::ifstream in(*first);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "kept");
}

TEST(DownloadFileTest, AFolderThatCannotBeMadeReservesNothing) {
    test::TempDir dir;
    const auto blocker = dir.write("file", "not a folder");
    EXPECT_FALSE(reserveDownloadFile(blocker / "Downloads", "a.txt"));
}

}  // namespace
}  // namespace morlane
