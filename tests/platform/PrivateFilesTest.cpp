#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <vector>

#include "platform/PrivateFiles.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

struct FolderCase {
    const char* what;
    // Prepares the folder at the path; none: it is missing.
    std::function<void(const fs::path&)> before;
    bool usable;
};

void expectClaims(const std::vector<FolderCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir root;
        const auto folder = root.path() / "a" / "b" / "runtime";
        if (c.before) {
            fs::create_directories(folder.parent_path());
            c.before(folder);
        }
        const auto modeBefore = modeOf(folder);
        const auto problem = claimPrivateFolder(folder);
        ASSERT_EQ(!problem, c.usable) << problem.value_or("");
        if (c.usable) {
            EXPECT_TRUE(fs::is_directory(folder));
            EXPECT_EQ(modeOf(folder), 0700u);
        } else {
            // Refused as it is, never tightened: it may be someone else's.
            EXPECT_NE(problem->find(folder.string()), std::string::npos) << *problem;
            EXPECT_EQ(modeOf(folder), modeBefore);
        }
    }
}

TEST(PrivateFolderTest, OnlyAFolderOfThisUsersOwnThatNobodyElseReachesIsUsed) {
    expectClaims({
        {"missing, with missing parents", {}, true},
        {"this user's, mode 0700", [](const fs::path& p) { ::mkdir(p.c_str(), 0700); }, true},
        {"open to the group and others",
         [](const fs::path& p) {
             ::mkdir(p.c_str(), 0700);
             ::chmod(p.c_str(), 0755);
         },
         false},
        {"writable by everyone",
         [](const fs::path& p) {
             ::mkdir(p.c_str(), 0700);
             ::chmod(p.c_str(), 01777);
         },
         false},
        {"a link to a private folder",
         [](const fs::path& p) {
             const auto target = p.parent_path() / "target";
             ::mkdir(target.c_str(), 0700);
             fs::create_directory_symlink(target, p);
         },
         false},
        {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, false},
    });
    EXPECT_TRUE(claimPrivateFolder({}));
}

// The settings file is made by the same call as the database: a file that
// cannot be made is named as a file, whichever it is.
TEST(PrivateFileTest, AFileThatCannotBeMadeIsNamedInTheError) {
    test::TempDir root;
    const auto settings = root.path() / "missing" / "settings.ini";
    try {
        makePrivateFile(settings);
        FAIL() << "made in a missing folder";
    } catch (const fs::filesystem_error& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find("cannot create the file"), std::string::npos) << what;
        EXPECT_EQ(what.find("database"), std::string::npos) << what;
        EXPECT_EQ(error.path1(), settings);
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

// Another user's folder can only be made by root. The test desktop runs the
// tests as an ordinary user, where this skips; test.sh runs the suites named
// AsRoot once more as root.
TEST(PrivateFolderAsRootTest, AnotherUsersPrivateFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's folder needs root";
    expectClaims({{"someone else's, mode 0700",
                   [](const fs::path& p) {
                       ::mkdir(p.c_str(), 0700);
                       ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
                   },
                   false}});
}

}  // namespace
}  // namespace morlane
