/*
 * Exercises how screenshot files are named, created, located and cleaned up, using real files in
 * temporary folders. The naming and creation tests share one base name, so results differ only by
 * screen number or by a name already taken. The clean-up test fills a folder from a table of rows,
 * ages some files, runs the removal once and compares what is left with the table. The data folder
 * test changes the process environment and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "shell/core/ScreenshotFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnwritableFolder.h"

namespace morlane {
namespace {

const std::string base = "Screen Shot 2024-05-01 at 09.15.30";

TEST(ScreenshotFiles, NamesScreensTwoAndUpWithTheirNumber) {
    EXPECT_EQ(ScreenshotFiles::fileName(base, 1), "Screen Shot 2024-05-01 at 09.15.30.png");
    EXPECT_EQ(ScreenshotFiles::fileName(base, 2), "Screen Shot 2024-05-01 at 09.15.30 (2).png");
}

// A repeat within the same second gets a bare " 2" before the extension, while the second screen
// gets "(2)". The two suffixes must stay distinct: after two shots of screen 1, the first shot of
// screen 2 still finds its own name free.
TEST(ScreenshotFiles, TwoShotsInOneSecondKeepBothFiles) {
    test::TempDir temp;
    const auto folder = temp.path() / "data" / "Screenshot";  // made on demand
    std::error_code error;
    auto first = ScreenshotFiles::createFile(folder, base, 1, error);
    ASSERT_TRUE(first) << error.message();
    { std::ofstream(*first) << "first"; }
    // The block above closes the stream, so its text is in the file before this call. Reading it
    // back below shows that the second call did not empty the first file.
    auto second = ScreenshotFiles::createFile(folder, base, 1, error);
    ASSERT_TRUE(second) << error.message();
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->filename(), "Screen Shot 2024-05-01 at 09.15.30.png");
    EXPECT_EQ(second->filename(), "Screen Shot 2024-05-01 at 09.15.30 2.png");
    std::ifstream kept(*first);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "first");
    auto screenTwo = ScreenshotFiles::createFile(folder, base, 2, error);
    ASSERT_TRUE(screenTwo);
    EXPECT_EQ(screenTwo->filename(), "Screen Shot 2024-05-01 at 09.15.30 (2).png");
}

TEST(ScreenshotFiles, AnUnwritableFolderIsAnErrorNotAFile) {
    test::TempDir temp;
    const auto locked = test::unwritableFolder(temp);
    if (!locked) GTEST_SKIP() << "no unwritable folder here";
    std::error_code error;
    EXPECT_FALSE(ScreenshotFiles::createFile(*locked / "Screenshot", base, 1, error));
    EXPECT_TRUE(error);
}

TEST(ScreenshotFiles, LiveInTheApplicationsDataFolder) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // The copy is needed because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer serves only to tell "was set" from "was not set".
    const std::string previous = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/home/someone/.data", 1);
    EXPECT_EQ(ScreenshotFiles::folder(), "/home/someone/.data/morlane/Screenshot");
    if (saved)
        setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// Shots no stored message refers to go; referenced ones, shots written
// since the start and whatever is not a shot of ours stay.
TEST(ScreenshotFiles, RemovesOnlyOldShotsThatNoMessageRefersTo) {
    test::TempDir temp;
    const auto folder = temp.path() / "Screenshot";
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    struct Row {
        const char* name;
        bool referenced;
        bool writtenEarlier;
        bool removed;
    };
    const Row rows[] = {
        {"Screen Shot 2024-05-01 at 09.15.30.png", true, true, false},
        {"Screen Shot 2024-05-01 at 09.15.31.png", false, true, true},
        {"Screen Shot 2024-05-01 at 09.15.31 (2).png", false, true, true},
        {"Screen Shot 2024-05-01 at 09.15.32.png", false, false, false},  // just taken
        {"notes.txt", false, true, false},
    };
    std::vector<std::filesystem::path> referenced;
    for (const auto& row : rows) {
        const auto file = temp.write("Screenshot/" + std::string(row.name), "png");
        if (row.writtenEarlier) std::filesystem::last_write_time(file, old);
        // Messages may spell the folder another way.
        if (row.referenced)
            referenced.push_back(temp.path() / "Screenshot" / ".." / "Screenshot" / row.name);
    }
    // Old, unreferenced and ending in .png, this entry meets the conditions for removal except
    // that it is a directory.
    std::filesystem::create_directories(folder / "a folder.png");
    std::filesystem::last_write_time(folder / "a folder.png", old);
    // The start lies between the aged files, one hour back, and the fresh one, written just now.
    // The minute of margin keeps the fresh file clearly on the later side.
    const auto start = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);

    const auto removed = ScreenshotFiles::removeUnreferenced(folder, referenced, start);
    for (const auto& row : rows)
        EXPECT_EQ(std::filesystem::exists(folder / row.name), !row.removed) << row.name;
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a folder.png"));
}

TEST(ScreenshotFiles, AFolderNotMadeYetRemovesNothing) {
    test::TempDir temp;
    EXPECT_TRUE(ScreenshotFiles::removeUnreferenced(temp.path() / "Screenshot", {},
                                                    std::filesystem::file_time_type::clock::now())
                    .empty());
}

}  // namespace
}  // namespace morlane
