/*
 * Runs LaunchAtLogin against real temporary folders and judges it by the files it leaves and by
 * what isEnabled() then answers. setEnabled() returns an empty optional on success and a reason on
 * failure, so the tests compare with std::nullopt or look into the text. The first test goes
 * furthest: it has the written entry validated, undoes its escaping with execLine() and runs the
 * result. The others cover removal, entries marked hidden, a folder that refuses writing, a path
 * that is refused and the default folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/core/LaunchAtLogin.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnwritableFolder.h"

namespace morlane {
namespace {

using test::TempDir;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The entry's Exec value as a program that follows the format would run it:
// the string escapes undone, "%%" made "%", then the quoted argument handed
// to a POSIX shell, whose double-quote rules are the format's.
std::string execLine(const std::string& entry) {
    // The first line starting with "Exec=" wins, in whatever group it stands. An entry without one
    // gives an empty string.
    std::istringstream lines(entry);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with("Exec=")) continue;
        std::string value;
        const std::string raw = line.substr(5);
        // One pass from left to right takes each escape as a pair, and the extra ++i keeps its
        // second character from being read again: four backslashes become two, "100%%" becomes
        // "100%". A backslash before anything else stays, because it belongs to the quoting that
        // the shell undoes later.
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') {
                value += '\\';
                ++i;
            } else if (raw[i] == '%' && i + 1 < raw.size() && raw[i + 1] == '%') {
                value += '%';
                ++i;
            } else {
                value += raw[i];
            }
        }
        return value;
    }
    return {};
}

// Inside single quotes a POSIX shell treats only the single quote as special. Each one therefore
// closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

TEST(LaunchAtLoginTest, TheEntryPassesTheValidatorAndRunsAnAwkwardPath) {
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed";
    const char* names[] = {"Morlane App", "it's \"quoted\" $HOME `x` 100% \\ back"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TempDir temp;
        const auto program = temp / name;
        // The script creates this file, so its existence proves that the program itself ran and
        // not merely that some shell returned 0.
        const auto marker = temp / "ran";
        {
            // The block closes the stream, so the script is completely written before anything
            // runs it.
            std::ofstream script(program);
            script << "#!/bin/sh\ntouch " << shellQuoted(marker.string()) << "\n";
        }
        // A file made by ofstream has no execute bit, and the shell could not start it without
        // one.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);

        LaunchAtLogin launch(temp / "autostart", program.string());
        EXPECT_FALSE(launch.isEnabled());
        ASSERT_EQ(launch.setEnabled(true), std::nullopt);
        EXPECT_TRUE(launch.isEnabled());

        const std::string validate =
            "desktop-file-validate " + shellQuoted(launch.entryPath().string()) + " 2>&1";
        EXPECT_EQ(std::system(validate.c_str()), 0) << readFile(launch.entryPath());

        const std::string exec = execLine(readFile(launch.entryPath()));
        // An empty command must stop the test here, since sh -c '' succeeds and would pass the
        // next check.
        ASSERT_FALSE(exec.empty());
        // std::system() already starts a shell. Quoting the whole line lets that outer shell pass
        // it on unchanged, so the inner sh is the one that applies the entry's own quoting.
        EXPECT_EQ(std::system(("sh -c " + shellQuoted(exec)).c_str()), 0) << exec;
        EXPECT_TRUE(std::filesystem::exists(marker)) << exec;
    }
}

TEST(LaunchAtLoginTest, UntickingRemovesOnlyItsOwnEntry) {
    TempDir temp;
    // Another program's entry in the same folder, which has to survive both switching on and
    // switching off.
    const auto other = temp.write("autostart/other.desktop", "[Desktop Entry]\nType=Application\n");
    LaunchAtLogin launch(temp / "autostart", "/usr/bin/morlane");
    ASSERT_EQ(launch.setEnabled(true), std::nullopt);
    ASSERT_EQ(launch.setEnabled(false), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(launch.entryPath()));
    EXPECT_FALSE(launch.isEnabled());
    EXPECT_TRUE(std::filesystem::exists(other));
    // Unticking when there is nothing to remove is no failure.
    EXPECT_EQ(launch.setEnabled(false), std::nullopt);
}

TEST(LaunchAtLoginTest, AnEntryTheDesktopHidIsNotEnabled) {
    struct Case {
        const char* text;
        bool enabled;
    };
    // Hidden counts only in the [Desktop Entry] group, with or without spaces around the equals
    // sign. In the last case it stands under an action's group and leaves the entry enabled.
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=morlane\n", true},
        {"[Desktop Entry]\nHidden=true\nExec=morlane\n", false},
        {"[Desktop Entry]\nHidden = true\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\n[Desktop Action x]\nHidden=true\n", true},
    };
    for (const auto& c : cases) {
        TempDir temp;
        // The name has to be the one LaunchAtLogin looks for, or the cases expecting true would
        // find no entry.
        temp.write("autostart/morlane.desktop", c.text);
        EXPECT_EQ(LaunchAtLogin(temp / "autostart", "/bin/true").isEnabled(), c.enabled) << c.text;
    }
}

TEST(LaunchAtLoginTest, AFolderThatCannotBeWrittenGivesTheReasonAndNoEntry) {
    TempDir temp;
    const auto folder = test::unwritableFolder(temp);
    if (!folder) GTEST_SKIP() << "no unwritable folder on this machine";
    LaunchAtLogin launch(*folder, "/usr/bin/morlane");
    const auto failure = launch.setEnabled(true);
    ASSERT_TRUE(failure.has_value());
    // The reason has to name the folder, so that a user can tell where writing failed.
    EXPECT_NE(failure->find(folder->string()), std::string::npos) << *failure;
    EXPECT_FALSE(launch.isEnabled());
}

TEST(LaunchAtLoginTest, APathNoEntryCanHoldIsRefused) {
    TempDir temp;
    // Exec is a single line, and this path would break it in two. The refusal must come without
    // leaving an entry behind.
    LaunchAtLogin launch(temp / "autostart", "/tmp/line\nbreak");
    EXPECT_TRUE(launch.setEnabled(true).has_value());
    EXPECT_FALSE(std::filesystem::exists(launch.entryPath()));
}

TEST(LaunchAtLoginTest, TheFolderFollowsTheConfigurationHome) {
    // defaultFolder() appends "autostart" to this variable's value, so it has to be set before the
    // call.
    test::ScopedEnv config("XDG_CONFIG_HOME", "/tmp/morlane-config-test");
    EXPECT_EQ(LaunchAtLogin::defaultFolder(), "/tmp/morlane-config-test/autostart");
}

}  // namespace
}  // namespace morlane
