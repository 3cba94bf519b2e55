/*
 * Checks the text of the desktop entry and of the defaults list that makes the program the handler
 * for its link scheme. Path quoting is tested by itself first, then as part of a whole entry. The
 * tables compare complete outputs, so a lost escape or a dropped line of someone else's shows up.
 */
#include <gtest/gtest.h>

#include "shell/core/DesktopEntry.h"

namespace morlane {
namespace {

TEST(DesktopEntry, ExecQuotesAndEscapesPathsThatNeedIt) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // Two layers of escaping add up. Inside quotes a $ needs a backslash, and the entry's own
    // string escaping doubles it, so a$b is written as a\\$b; one backslash in the path becomes
    // four. A percent sign is doubled because a single one starts a field code, but it does not
    // call for quotes.
    const Case cases[] = {
        {"/usr/bin/morlane", "/usr/bin/morlane"},
        {"/opt/my apps/morlane", "\"/opt/my apps/morlane\""},
        {"/opt/a$b/morlane", "\"/opt/a\\\\$b/morlane\""},
        {"/opt/a\"b/morlane", "\"/opt/a\\\\\"b/morlane\""},
        {"/opt/a\\b/morlane", "\"/opt/a\\\\\\\\b/morlane\""},
        {"/opt/100%/morlane", "/opt/100%%/morlane"},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopEntry::execValue(c.path), c.exec) << c.path;
}

TEST(DesktopEntry, TheEntryLaunchesTheProgramWithTheLinkAndHandlesCallbacks) {
    const auto text = DesktopEntry::text("/opt/morlane/morlane");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("[Desktop Entry]\n"));
    // The newlines on both sides pin a complete line, so neither a longer key nor extra arguments
    // can match.
    EXPECT_NE(text->find("\nExec=/opt/morlane/morlane %u\n"), std::string::npos);
    EXPECT_NE(text->find("\nMimeType=x-scheme-handler/morlane-oauth;\n"), std::string::npos);
    EXPECT_NE(text->find("\nType=Application\n"), std::string::npos);
    // The Settings action, after the main group, opens the settings window.
    const auto action = text->find("\n[Desktop Action Settings]\n");
    ASSERT_NE(action, std::string::npos) << *text;
    // Actions belongs to the main group, so it has to stand before the action's header.
    EXPECT_LT(text->find("\nActions=Settings;\n"), action) << *text;
    // Searching from the action's header keeps lines of the main group from satisfying these
    // checks.
    EXPECT_NE(text->find("\nExec=/opt/morlane/morlane --settings\n", action), std::string::npos)
        << *text;
    EXPECT_NE(text->find("\nName=Settings\n", action), std::string::npos) << *text;
    // A newline would end the Exec line and let the rest of the path be read as another line, so
    // no entry is produced.
    EXPECT_FALSE(DesktopEntry::text("/opt/a\nb/morlane"));
}

TEST(DesktopEntry, TheDefaultHandlerIsSetAndEveryOtherLineKept) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
    };
    // A handler already set is replaced where it stands. A new one goes at the end of its section,
    // before the next header, and a missing section is appended after a blank line, or without one
    // when the file is empty. The key has to match in full and in the right section:
    // morlane-oauth2 is another key, and an added association is not a default.
    const Case cases[] = {
        {"empty", "", "[Default Applications]\nx-scheme-handler/morlane-oauth=morlane.desktop\n"},
        {"other section only", "[Added Associations]\ntext/plain=gedit.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/morlane-oauth=morlane.desktop\n"},
        {"defaults without ours",
         "[Default Applications]\ntext/html=firefox.desktop\n[Added Associations]\na=b;\n",
         "[Default Applications]\ntext/html=firefox.desktop\n"
         "x-scheme-handler/morlane-oauth=morlane.desktop\n[Added Associations]\na=b;\n"},
        {"another handler replaced",
         "[Default Applications]\nx-scheme-handler/morlane-oauth=other.desktop\ntext/html=f\n",
         "[Default Applications]\nx-scheme-handler/morlane-oauth=morlane.desktop\ntext/html=f\n"},
        {"already ours", "[Default Applications]\nx-scheme-handler/morlane-oauth=morlane.desktop\n",
         "[Default Applications]\nx-scheme-handler/morlane-oauth=morlane.desktop\n"},
        {"a longer key left alone",
         "[Default Applications]\nx-scheme-handler/morlane-oauth2=x.desktop\n",
         "[Default Applications]\nx-scheme-handler/morlane-oauth2=x.desktop\n"
         "x-scheme-handler/morlane-oauth=morlane.desktop\n"},
        {"our key in another section is not the default",
         "[Added Associations]\nx-scheme-handler/morlane-oauth=morlane.desktop;\n",
         "[Added Associations]\nx-scheme-handler/morlane-oauth=morlane.desktop;\n\n"
         "[Default Applications]\nx-scheme-handler/morlane-oauth=morlane.desktop\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopEntry::withDefaultHandler(c.before), c.after) << c.name;
}

}  // namespace
}  // namespace morlane
