/*
 * Checks parts of the application without starting it: the defaults of its stored settings, the
 * reading of a hand-edited hot corner, and the lookup of bundled files. The settings tests put an
 * IniDefaults over a file in a temporary folder and read it through the same key definitions that
 * carry the names and defaults. The bundle test works on the application's resource folder and
 * follows a returned URL back to a file on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "app/MainBundleTexts.h"
#include "engine/ChatDefaultsKeys.h"
#include "platform/FileUrl.h"
#include "platform/qt/IniDefaults.h"
#include "shell/core/ShellDefaultsKeys.h"
#include "store/StoreDefaultsKeys.h"
#include "sync/CloudDefaultsKeys.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

TEST(ApplicationDefaults, AnEmptySettingsFileGivesEveryKeysDefault) {
    test::TempDir folder;
    // The path is only named and nothing is written to it here, so the values read below come from
    // the keys' own defaults.
    const QString file = QString::fromStdString((folder.path() / "settings.ini").string());
    IniDefaults defaults(file);
    EXPECT_EQ(defaults.get(ShellDefaultsKeys::hotCorner()), 0);
    EXPECT_EQ(ShellDefaultsKeys::hotCornerOption(defaults), CornerOption::none);
    EXPECT_EQ(defaults.get(ChatDefaultsKeys::fontSize()), 13);
    EXPECT_EQ(defaults.get(ChatDefaultsKeys::server()), "default");
    EXPECT_FALSE(defaults.get(ChatDefaultsKeys::pinWindow()));
    EXPECT_EQ(defaults.get(ChatDefaultsKeys::selectedModel()), "openai/gpt-3.5-turbo");
    for (const auto& flag :
         {ShellDefaultsKeys::clearCache(), migrateDatabaseKey, ChatDefaultsKeys::insertAssistant(),
          CloudDefaultsKeys::isPriZoneCreated(), CloudDefaultsKeys::isPriZoneSubscribed()}) {
        // The key's name is printed on failure, as the loop alone would not tell which flag was
        // set.
        EXPECT_FALSE(defaults.get(flag)) << flag.name;
    }
    // Ten keys, each under the application's prefix, none twice.
    const std::set<std::string> names{ShellDefaultsKeys::hotCorner().name,
                                      ChatDefaultsKeys::fontSize().name,
                                      ChatDefaultsKeys::server().name,
                                      ChatDefaultsKeys::pinWindow().name,
                                      ChatDefaultsKeys::selectedModel().name,
                                      ShellDefaultsKeys::clearCache().name,
                                      migrateDatabaseKey.name,
                                      ChatDefaultsKeys::insertAssistant().name,
                                      CloudDefaultsKeys::isPriZoneCreated().name,
                                      CloudDefaultsKeys::isPriZoneSubscribed().name};
    // A set drops duplicates, so two keys sharing a name would leave nine entries. Such keys would
    // read and overwrite each other's stored value.
    EXPECT_EQ(names.size(), 10u);
    for (const auto& name : names) EXPECT_TRUE(name.starts_with("com.veldarine.gpt.")) << name;
}

TEST(ApplicationDefaults, AHotCornerWrittenByHandOutsideTheCornersIsNone) {
    test::TempDir folder;
    const auto file = folder.write("settings.ini", "[General]\ncom.veldarine.gpt.hotCorner=2\n");
    // The valid value 2 comes first to prove that the file is read and the key matches. Without
    // it, the loop below could pass on a file that was never read, since none is also the default.
    EXPECT_EQ(
        ShellDefaultsKeys::hotCornerOption(IniDefaults(QString::fromStdString(file.string()))),
        CornerOption::topRight);
    // A file of its own per value: the settings layer caches a file it has
    // read while its size and time stamp look unchanged.
    for (const char* stored : {"5", "9", "-1"}) {
        // The stored value goes into the file name, giving settings5.ini, settings9.ini and
        // settings-1.ini.
        const auto other =
            folder.write(std::string("settings") + stored + ".ini",
                         std::string("[General]\ncom.veldarine.gpt.hotCorner=") + stored + "\n");
        EXPECT_EQ(
            ShellDefaultsKeys::hotCornerOption(IniDefaults(QString::fromStdString(other.string()))),
            CornerOption::none)
            << stored;
    }
}

TEST(MainBundleTexts, TheDefaultAssistantsIconIsAFileBesideTheProgram) {
    MainBundleTexts bundle(MORLANE_APP_RESOURCES);
    const auto url = bundle.resourceUrl("icon-chatgpt", "png");
    ASSERT_TRUE(url.has_value());
    EXPECT_TRUE(url->starts_with("file:///"));
    // The URL is turned back into a path before the disk is asked, so this checks that the two
    // conversions agree as well as that the icon exists. The size check would catch an empty or
    // stub file.
    const auto path = pathFromFileUrl(*url);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    // The extension is part of the lookup: the same name with one that has no file gives no URL,
    // rather than a URL to nothing.
    EXPECT_FALSE(bundle.resourceUrl("icon-chatgpt", "jpg").has_value());
    EXPECT_FALSE(bundle.resourceUrl("../resources/icon-chatgpt", "svg").has_value());
    EXPECT_EQ(bundle.localizedText("assistant", "Assistant"), "Assistant");
}

}  // namespace
}  // namespace morlane
