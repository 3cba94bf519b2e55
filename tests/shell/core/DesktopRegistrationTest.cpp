/*
 * Checks that registration writes the desktop entry under the data folder and the default handler
 * under the config folder, each only when what is there is missing or out of date. Every test
 * works in a temporary home, away from the user's own files. Failures come back as text in the
 * result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/core/DesktopRegistration.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

std::string fileContents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DesktopRegistration, WritesWhatIsMissingOrStaleAndLeavesWhatIsCurrent) {
    test::TempDir home;
    const auto data = home.path() / "data";
    const auto config = home.path() / "config";
    const auto entry = data / "applications" / "morlane.desktop";

    auto first = DesktopRegistration::registerProgram("/opt/morlane/morlane", data, config);
    EXPECT_TRUE(first.failure.empty()) << first.failure;
    EXPECT_TRUE(first.entryWritten);
    EXPECT_TRUE(first.defaultsWritten);
    EXPECT_NE(fileContents(entry).find("Exec=/opt/morlane/morlane %u\n"), std::string::npos);
    EXPECT_NE(fileContents(config / "mimeapps.list")
                  .find("x-scheme-handler/morlane-oauth=morlane.desktop\n"),
              std::string::npos);

    // The same arguments over the files just written: both flags must stay false.
    auto again = DesktopRegistration::registerProgram("/opt/morlane/morlane", data, config);
    EXPECT_FALSE(again.entryWritten);
    EXPECT_FALSE(again.defaultsWritten);

    // The program moved: the entry follows it.
    auto moved = DesktopRegistration::registerProgram("/usr/local/bin/morlane", data, config);
    EXPECT_TRUE(moved.entryWritten);
    // The defaults list names morlane.desktop and not the program's path, so a move makes only the
    // entry stale.
    EXPECT_FALSE(moved.defaultsWritten);
    EXPECT_NE(fileContents(entry).find("Exec=/usr/local/bin/morlane %u\n"), std::string::npos);
    // No half-finished copy may stay beside the entry.
    EXPECT_FALSE(std::filesystem::exists(entry.parent_path() / ".morlane.desktop.new"));
}

TEST(DesktopRegistration, TheWrittenEntryIsValid) {
    test::TempDir home;
    // The second path has a space and a dollar sign, so an independent tool judges the quoting as
    // well. It differs from the first, which makes the entry be written again.
    for (const char* path : {"/opt/morlane/morlane", "/opt/my apps/mor$lane"}) {
        DesktopRegistration::registerProgram(path, home.path(), home.path());
        const auto entry = home.path() / "applications" / "morlane.desktop";
        const std::string command = "desktop-file-validate '" + entry.string() + "' 2>&1";
        // Zero needs the validator to be installed as well as satisfied, since the shell returns
        // non-zero for a command it cannot find.
        EXPECT_EQ(std::system(command.c_str()), 0) << path << "\n" << fileContents(entry);
    }
}

TEST(DesktopRegistration, AnUnwritableFolderIsReportedNotThrown) {
    test::TempDir home;
    // A file where the applications folder should be.
    home.write("data/applications", "not a folder");
    // The config folder is the home itself and can be written, so the failure can only come from
    // the entry.
    const auto result = DesktopRegistration::registerProgram("/opt/morlane/morlane",
                                                             home.path() / "data", home.path());
    EXPECT_FALSE(result.entryWritten);
    EXPECT_NE(result.failure.find("morlane.desktop"), std::string::npos) << result.failure;
}

}  // namespace
}  // namespace morlane
