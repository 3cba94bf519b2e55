/*
 * Checks claimPrivateFolder() on real folders: it creates a missing one or accepts an existing
 * one, but only if it is a true directory of this user's with mode 0700. An empty result means the
 * folder may be used; otherwise it holds the reason. Each case prepares one state in a fresh root
 * and compares the mode before and after the call, so that a refusal is also seen to change
 * nothing.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "shell/core/PrivateFolder.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

namespace fs = std::filesystem;

// lstat() does not follow a link, so a link reports its own mode and not its target's. The mask
// keeps the sticky and set-id bits besides the permissions, which 01777 needs. A missing path
// gives 0.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(PrivateFolderTest, OnlyAFolderOfThisUsersOwnThatNobodyElseReachesIsUsed) {
    const uid_t someoneElse = 65534;
    const struct {
        const char* what;
        // Prepares the folder at the path; none: it is missing.
        std::function<void(const fs::path&)> before;
        bool usable;
    } cases[] = {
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
        {"someone else's, mode 0700",
         [&](const fs::path& p) {
             ::mkdir(p.c_str(), 0700);
             // Giving a folder to another owner takes root, so without it this case fails here.
             ASSERT_EQ(::chown(p.c_str(), someoneElse, someoneElse), 0) << "needs root";
         },
         false},
        {"a link to a private folder",
         [](const fs::path& p) {
             // The target would be acceptable by itself, so the link is the only ground for
             // refusing.
             const auto target = p.parent_path() / "target";
             ::mkdir(target.c_str(), 0700);
             fs::create_directory_symlink(target, p);
         },
         false},
        {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir root;
        // Two levels of parents, which stay missing when a case has nothing to prepare, so the
        // call has to create them too.
        const auto folder = root.path() / "a" / "b" / "runtime";
        if (c.before) {
            fs::create_directories(folder.parent_path());
            c.before(folder);
        }
        const auto modeBefore = modeOf(folder);
        const auto problem = claimPrivateFolder(folder);
        EXPECT_EQ(!problem, c.usable) << problem.value_or("");
        if (c.usable) {
            EXPECT_TRUE(fs::is_directory(folder));
            EXPECT_EQ(modeOf(folder), 0700u);
        } else {
            // Refused as it is, never tightened: it may be someone else's.
            EXPECT_NE(problem->find(folder.string()), std::string::npos) << *problem;
            EXPECT_EQ(modeOf(folder), modeBefore);
        }
    }
    // An empty path is refused as well: the returned optional holds a reason.
    EXPECT_TRUE(claimPrivateFolder({}));
}

}  // namespace
}  // namespace morlane
