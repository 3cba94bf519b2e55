/*
 * Runs the copy of the old v1 SQLite file into the current v3 file and checks what arrives, what
 * is reported and whether the copy is tried again. Most tests plant an old file, call launch() to
 * open both files and copy, then read v3 through current(). The value under migrateDatabaseKey
 * links one run to the next: false lets a launch copy, true keeps it from copying again. Three
 * outcomes are told apart: a copy that fails whole leaves nothing behind and the flag false, a bad
 * row is left out while the flag turns true, and a process that dies midway leaves v3 as if no
 * copy had begun.
 */
#include "store/OldDatabaseCopy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "store/ChatConversation.h"
#include "store/StoreDefaultsKeys.h"
#include "tests/store/OldFileFixture.h"
#include "tests/store/StoreFilesFixture.h"

namespace morlane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Names = std::vector<std::string>;
using Values = std::vector<DatabaseValue>;

// Held as a std::string so that it can be joined into SQL text with + and also stand in the lists
// of expected values.
const std::string defaultIcon(defaultTabIconId);

// The helpers share `opened`: launch() fills it, while current() and copyAgain() dereference
// opened.v3 and so need an earlier launch(). The services come from the base fixture and outlive a
// single launch, which is why tests that loop over cases reset the flag themselves.
class OldDatabaseCopyTest : public StoreFilesFixture {
protected:
    // The old file as the release before the prompt rebuild left it.
    void writeOldFileWithConversations() {
        // The UPDATE names fontSize, so the text that adds this column has to run before it. M2
        // gets 17 because the other messages arrive with 13: a copy that filled in a fixed size
        // would show up at once.
        writeOldFile(AppDatabase::fileLocation(SqliteFileVersion::v1),
                     std::string(oldSchemaBefore209) + fontSizeAdded + oldRows +
                         "UPDATE chatMessage SET fontSize = 17 WHERE id = 'M2';");
    }

    // Opens both files and copies, as a launch does; returns the console.
    std::string launch() {
        ::testing::internal::CaptureStdout();
        // The new files are opened before the assignment lets go of those held in `opened`. A test
        // that launches twice on the same files therefore clears `opened` first.
        opened = openDatabases(services());
        return ::testing::internal::GetCapturedStdout();
    }

    // Stands for a later launch without opening the files again: only the copy step runs, on the
    // handles launch() left in `opened`. Whether it copies depends on the flag.
    std::string copyAgain() {
        ::testing::internal::CaptureStdout();
        migrateV1ToV3(opened.v3, opened.v1.get(), services());
        return ::testing::internal::GetCapturedStdout();
    }

    // Returns the values of a row in the order of the SELECT's columns. The rows are gathered
    // inside the read callback, where the statement lives, and only the finished vector leaves it.
    // Without ORDER BY the order of the rows is up to SQLite, so queries expecting several rows
    // sort them.
    static std::vector<Values> rows(AppDatabase& db, const std::string& sql) {
        return db.dbWriter().read([&](Connection& c) {
            std::vector<Values> out;
            auto statement = c.prepare(sql);
            for (auto& row : fetchRows(statement)) out.push_back(row.values());
            return out;
        });
    }

    // Dereferences opened.v3, so it may only be called while a launch's result is still held.
    std::vector<Values> current(const std::string& sql) { return rows(*opened.v3, sql); }

    // Writes without foreign keys so that a test can plant rows whose links lead nowhere, such as
    // a message of conversation C404. The text may hold several statements separated by
    // semicolons.
    static void run(AppDatabase& db, const std::string& sql) {
        db.writeWithoutForeignKeys([&](Connection& c) { c.execute(sql); });
    }

    // True means the copy is done and will not run again, even if rows were left out; false means
    // the next launch tries it.
    bool flag() const { return defaults.get(migrateDatabaseKey); }

    // v1 is null when the old file could not be read, while v3 is still set. Assigning {} drops
    // both handles and the notices, which is how a test closes the files between two launches.
    OpenedDatabases opened;
};

TEST_F(OldDatabaseCopyTest, AnOldFileWithConversationsComesAcrossWhole) {
    writeOldFileWithConversations();
    const auto console = launch();
    // Failures and notices are both printed, so an empty console shows that nothing was refused or
    // left out.
    EXPECT_EQ(console, "");
    EXPECT_TRUE(flag());
    // The one subscription belongs to the current file; the old file gets none.
    EXPECT_EQ(cloud.subscriberCount(), 1u);

    // The prompt rebuild emptied the old icons and unlinked the prompts, so
    // no prompt became an assistant: their conversations go to the default one.
    EXPECT_EQ(current("SELECT id FROM morlaneIcon"), (std::vector<Values>{{defaultIcon}}));
    EXPECT_EQ(current("SELECT id, name, tabIconId FROM chatAssistant"),
              (std::vector<Values>{{"1", "Assistant", defaultIcon}}));
    EXPECT_EQ(current("SELECT id, created, promptId, isInCloud FROM chatConversation ORDER BY id"),
              (std::vector<Values>{{"C1", "2023-07-01 09:00:00.000", "1", std::int64_t{0}},
                                   {"C2", "2023-07-02 09:00:00.000", "1", std::int64_t{0}},
                                   {"C3", "2023-07-03 09:00:00.000", "1", std::int64_t{1}}}));
    // The old file knows no replies cut short: every one comes across complete.
    EXPECT_EQ(current("SELECT * FROM chatMessage ORDER BY id"),
              (std::vector<Values>{
                  {"M1", "M1", std::int64_t{13}, "user", "Hallo", "2023-07-01 09:00:01.000", 20.5,
                   std::int64_t{1}, std::int64_t{3}, "C1", std::int64_t{0}, std::int64_t{0}},
                  {"M2", "M2", std::int64_t{17}, "assistant", "Hello", "2023-07-01 09:00:02.000",
                   40.0, std::int64_t{1}, std::int64_t{2}, "C1", std::int64_t{0}, std::int64_t{0}},
                  {"M3", "M3", std::int64_t{13}, "user", "Moon?", "2023-07-02 09:00:01.000", 0.0,
                   std::int64_t{0}, std::int64_t{1}, "C2", std::int64_t{0}, std::int64_t{0}},
                  {"M4", "M4", std::int64_t{13}, "system", "x", "2023-07-03 09:00:01.000", 0.0,
                   std::int64_t{1}, std::int64_t{1}, "C3", std::int64_t{1}, std::int64_t{0}}}));
    // C1 is the only conversation with two messages and also the oldest. Finding two messages at
    // index 2 of three therefore shows that the page runs from newest to oldest.
    const auto page = ChatConversation::fetchPage(*opened.v3, 0, 100);
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[2]->messages.size(), 2u);

    // No assistant came from a prompt, so nothing is uploaded.
    scheduler.advance(10);
    EXPECT_TRUE(cloud.uploads.empty());
}

TEST_F(OldDatabaseCopyTest, LinkedPromptsBecomeAssistantsUploadedThreeSecondsLater) {
    // Opening the planted file below runs its own migrations, among them the prompt rebuild that
    // empties icons and links. The icons and links are added after that opening, so they are still
    // there when launch() opens the file again.
    writeOldFileWithConversations();
    auto old =
        AppDatabase::open(AppDatabase::fileLocation(SqliteFileVersion::v1), SqliteFileVersion::v1);
    // Icons and links stored after the rebuild; prompt "1" has an icon of its
    // own, P2 none.
    run(*old,
        "INSERT INTO morlaneIcon VALUES ('I1', 'Star', 'https://icons.example/star.png', "
        "'2023-06-01 10:00:00.000', 1);"
        "INSERT INTO morlaneIcon VALUES ('I2', 'Moon', 'https://icons.example/moon.png', "
        "'2023-06-02 10:00:00.000', 1);"
        "UPDATE chatPrompt SET tabIconId = 'I1' WHERE id = 'P1';"
        "INSERT INTO chatPrompt VALUES ('1', 'Mine', 'Mine.', 'https://p.example/1.png', 0, 1, "
        "'2023-05-01 00:00:00.000', 'I2');"
        "INSERT INTO morlaneIcon VALUES ('" +
            defaultIcon +
            "', 'Default', 'https://icons.example/default.png', "
            "'2023-05-01 00:00:00.000', 1);");
    // The handle is given up before launch() opens the same file through a connection of its own.
    old.reset();
    // The current file already knows I1 under another name: its row is kept.
    // The default icon's row only stands in for the real one, which replaces it.
    auto v3 = AppDatabase::makeDatabase(SqliteFileVersion::v3);
    run(*v3,
        "INSERT INTO morlaneIcon VALUES ('I1', 'Old star', 'https://old.example/s.png', "
        "'2020-01-01 00:00:00.000', 0)");
    v3.reset();

    EXPECT_EQ(launch(), "");
    EXPECT_TRUE(flag());
    EXPECT_EQ(current("SELECT id, name FROM morlaneIcon ORDER BY id"),
              (std::vector<Values>{{defaultIcon, "Default"}, {"I1", "Old star"}, {"I2", "Moon"}}));
    // created_at is the old text date as Unix seconds, read as UTC: 2023-05-01 00:00:00 becomes
    // 1682899200, and P1's 1685786400 is 2023-06-03 10:00:00. P2 has no icon and so does not
    // appear among the assistants.
    EXPECT_EQ(
        current("SELECT id, name, instructions, tabIconId, created_at, isInCloud "
                "FROM chatAssistant ORDER BY id"),
        (std::vector<Values>{
            {"1", "Mine", "Mine.", "I2", std::int64_t{1682899200}, std::int64_t{0}},
            {"P1", "Translator", "Translate.", "I1", std::int64_t{1685786400}, std::int64_t{1}}}));
    // Prompt "1" has the same id as the default assistant and takes its place, so C2, which would
    // otherwise go to the default one, lands with "Mine".
    EXPECT_EQ(current("SELECT id, promptId FROM chatConversation ORDER BY id"),
              (std::vector<Values>{{"C1", "P1"}, {"C2", "1"}, {"C3", "P1"}}));
    EXPECT_EQ(current("SELECT count(*) FROM chatMessage"),
              (std::vector<Values>{{std::int64_t{4}}}));

    // The two steps fix the delay from both sides: nothing has gone out at 2.9 seconds, and the
    // batch is there at 2.9 + 0.1 = 3 seconds.
    scheduler.advance(2.9);
    EXPECT_TRUE(cloud.uploads.empty());
    scheduler.advance(0.1);
    ASSERT_EQ(cloud.uploads.size(), 1u);
    EXPECT_EQ(cloud.uploads[0].database, CloudService::Database::privateZone);
    Names uploaded;
    // A record name is the table's name, an underscore and the row's id, so P1 becomes
    // chatAssistant_P1. Both assistants are sent although P1 already has isInCloud 1 and "1" has
    // 0.
    for (const auto& item : cloud.uploads[0].items) uploaded.push_back(item.recordName);
    // The order within the batch is not part of the check, so the names are sorted before they are
    // compared.
    std::sort(uploaded.begin(), uploaded.end());
    EXPECT_EQ(uploaded, (Names{"chatAssistant_1", "chatAssistant_P1"}));
}

TEST_F(OldDatabaseCopyTest, ACopyThatFailsAsAWholeLeavesNothingAndIsTriedAgain) {
    writeOldFileWithConversations();
    auto old =
        AppDatabase::open(AppDatabase::fileLocation(SqliteFileVersion::v1), SqliteFileVersion::v1);
    // Without its table the read of the messages fails as a whole, not row by row. The file's
    // migrations have already run by now, so the next opening does not trip over the renamed
    // table.
    run(*old, "ALTER TABLE chatMessage RENAME TO keptMessages");
    old.reset();

    auto console = launch();
    // This prefix marks a copy that failed as a whole. A single message that is refused prints the
    // 迁移Message失败 line instead, and the copy goes on.
    EXPECT_THAT(console, HasSubstr("迁移v1-v3失败:"));
    EXPECT_THAT(console, HasSubstr("chatMessage"));
    EXPECT_FALSE(flag());
    // The conversations read before the messages failed are not kept: the
    // copy comes across whole or not at all.
    EXPECT_TRUE(current("SELECT * FROM chatConversation").empty());
    // Not even the default assistant stays behind, so the next try starts from the same state as
    // the first.
    EXPECT_TRUE(current("SELECT * FROM chatAssistant").empty());
    EXPECT_TRUE(current("SELECT * FROM chatMessage").empty());

    // The messages are back: the next launch copies everything.
    run(*opened.v1, "ALTER TABLE keptMessages RENAME TO chatMessage");
    console = copyAgain();
    EXPECT_EQ(console, "");
    EXPECT_TRUE(flag());
    EXPECT_EQ(current("SELECT count(*) FROM chatConversation"),
              (std::vector<Values>{{std::int64_t{3}}}));
    EXPECT_EQ(current("SELECT count(*) FROM chatAssistant"),
              (std::vector<Values>{{std::int64_t{1}}}));
    EXPECT_EQ(current("SELECT count(*) FROM chatMessage"),
              (std::vector<Values>{{std::int64_t{4}}}));

    // Once done, later launches only subscribe.
    run(*opened.v1,
        "INSERT INTO chatConversation VALUES ('C9', '2024-01-01 00:00:00.000', 'P1', 0)");
    EXPECT_EQ(copyAgain(), "");
    // C9 is in the old file but does not arrive: the flag alone decides, and the two files are not
    // compared.
    EXPECT_EQ(current("SELECT count(*) FROM chatConversation"),
              (std::vector<Values>{{std::int64_t{3}}}));
}

TEST_F(OldDatabaseCopyTest, ACopyThatRunsAgainKeepsWhatTheUserMadeSince) {
    writeOldFileWithConversations();
    auto old =
        AppDatabase::open(AppDatabase::fileLocation(SqliteFileVersion::v1), SqliteFileVersion::v1);
    run(*old, "ALTER TABLE chatMessage RENAME TO keptMessages");
    old.reset();
    // This launch is meant to fail; what it prints is checked in the test above, so the text is
    // dropped here.
    launch();
    ASSERT_FALSE(flag());

    // Before the next start the user edits the default assistant and makes
    // another one.
    run(*opened.v3,
        "INSERT INTO chatAssistant (id, created_at, name, instructions, tabIconId) VALUES "
        "('1', 1, 'Renamed', 'i', '" +
            defaultIcon + "'), ('A2', 1, 'Second', 'i', '" + defaultIcon + "');");
    run(*opened.v1, "ALTER TABLE keptMessages RENAME TO chatMessage");
    EXPECT_EQ(copyAgain(), "");
    EXPECT_TRUE(flag());
    // The copy needs an assistant with id "1" for the conversations and finds the user's. It keeps
    // that row, name included, instead of writing the default over it, and A2 stays as well.
    EXPECT_EQ(current("SELECT id, name FROM chatAssistant ORDER BY id"),
              (std::vector<Values>{{"1", "Renamed"}, {"A2", "Second"}}));
    EXPECT_EQ(current("SELECT id, promptId FROM chatConversation ORDER BY id"),
              (std::vector<Values>{{"C1", "1"}, {"C2", "1"}, {"C3", "1"}}));
    EXPECT_EQ(current("SELECT count(*) FROM chatMessage"),
              (std::vector<Values>{{std::int64_t{4}}}));
}

TEST_F(OldDatabaseCopyTest, AMessageWithoutFontSizeComesAcrossWithTheDefaultSize) {
    // The old column is nullable; a NULL once made the whole message read
    // fail, so the copy never completed and ran again at every start.
    writeOldFile(AppDatabase::fileLocation(SqliteFileVersion::v1),
                 std::string(oldSchemaBefore209) + fontSizeAdded + oldRows +
                     "UPDATE chatMessage SET fontSize = NULL WHERE id = 'M3';"
                     "UPDATE chatMessage SET fontSize = 17 WHERE id = 'M2';");
    EXPECT_EQ(launch(), "");
    EXPECT_TRUE(flag());
    // M3's NULL turns into 13 while M2 keeps its own 17, so the default size is filled in only
    // where no size was stored.
    EXPECT_EQ(current("SELECT id, fontSize FROM chatMessage ORDER BY id"),
              (std::vector<Values>{{"M1", std::int64_t{13}},
                                   {"M2", std::int64_t{17}},
                                   {"M3", std::int64_t{13}},
                                   {"M4", std::int64_t{13}}}));
}

TEST_F(OldDatabaseCopyTest, AnUnreadableOldFileNeverStopsTheProgram) {
    struct Case {
        const char* name;
        // The value of the flag before the launch. It decides whether the unreadable file is worth
        // a notice to the user or just a line on the console.
        bool copied;
    } cases[] = {{"before the copy", false}, {"after the copy", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        // File locations follow this variable, so it has to be set before fileLocation() is asked.
        // It is declared after `home` and therefore destroyed first: the variable is restored
        // before the directory it points to goes away.
        ScopedEnv documents{"XDG_DOCUMENTS_DIR", (home.path() / "Documents").string()};
        defaults.set(migrateDatabaseKey, c.copied);
        const auto oldPath = AppDatabase::fileLocation(SqliteFileVersion::v1);
        std::filesystem::create_directories(oldPath.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the text is in the
        // file before launch() reads it.
        std::ofstream(oldPath) << "this is not a database, and it is long enough to have a header";
        // The cloud service is shared by both cases and its count keeps growing, so the check
        // below compares with the count taken here.
        const auto subscribers = cloud.subscriberCount();

        const auto console = launch();
        EXPECT_FALSE(opened.v1);
        ASSERT_TRUE(opened.v3);
        EXPECT_THAT(console, HasSubstr("file is not a database"));
        // The launch leaves the flag as it was. With false the copy stays due, so an old file that
        // becomes readable can still come across.
        EXPECT_EQ(flag(), c.copied);
        EXPECT_EQ(cloud.subscriberCount(), subscribers + 1);
        if (c.copied) {
            // Nothing left to copy from it: a line on the console is enough.
            EXPECT_TRUE(opened.notices.empty());
        } else {
            ASSERT_EQ(opened.notices.size(), 1u);
            EXPECT_EQ(opened.notices[0].kind, StartupNotice::Kind::oldFileUnreadable);
            EXPECT_EQ(opened.notices[0].file, oldPath);
            EXPECT_THAT(opened.notices[0].text, HasSubstr("not copied"));
            EXPECT_THAT(opened.notices[0].text, HasSubstr("file is not a database"));
        }
        // The current file works.
        EXPECT_TRUE(current("SELECT * FROM chatConversation").empty());
        // Closes the current file before the end of the loop body removes the directory it lies
        // in.
        opened = {};
    }
}

TEST_F(OldDatabaseCopyTest, AFileOfANewerVersionIsReportedOnceAndStillUsed) {
    for (auto version : {SqliteFileVersion::v1, SqliteFileVersion::v3}) {
        SCOPED_TRACE(databaseFileName(version));
        TempDir home;
        ScopedEnv documents{"XDG_DOCUMENTS_DIR", (home.path() / "Documents").string()};
        const auto file = AppDatabase::fileLocation(version);
        std::filesystem::create_directories(file.parent_path());
        // The temporary database is closed again at the end of the statement. Two unknown versions
        // are stored, yet a single notice is expected: it is given per file, not per version.
        run(*AppDatabase::open(file, version),
            "INSERT INTO schema_migrations VALUES ('9.0.0'), ('9.1.0')");

        const auto console = launch();
        ASSERT_EQ(opened.notices.size(), 1u);
        EXPECT_EQ(opened.notices[0].kind, StartupNotice::Kind::newerVersion);
        EXPECT_EQ(opened.notices[0].file, file);
        EXPECT_THAT(opened.notices[0].text, HasSubstr(file.string()));
        EXPECT_THAT(opened.notices[0].text, HasSubstr("written by a newer version of Morlane"));
        // The console holds the notice and nothing else, so the copy itself went through without a
        // failure.
        EXPECT_EQ(console, opened.notices[0].text + "\n");
        EXPECT_TRUE(flag());
        EXPECT_EQ(current("SELECT id FROM chatAssistant"), (std::vector<Values>{{"1"}}));
        opened = {};
        // The launch set the flag to true. Left that way, the second case would not copy and its
        // check of the flag would pass without proving anything.
        defaults.set(migrateDatabaseKey, false);
    }
}

TEST_F(OldDatabaseCopyTest, ARowThatCannotBeWrittenIsReportedAndSkipped) {
    writeOldFileWithConversations();
    auto old =
        AppDatabase::open(AppDatabase::fileLocation(SqliteFileVersion::v1), SqliteFileVersion::v1);
    // A message whose conversation is gone.
    run(*old,
        "INSERT INTO chatMessage (id, role, content, createdAt, markdownH, isLoaded, "
        "token, conversationId, isInCloud) VALUES ('M9', 'user', 'lost', "
        "'2024-01-01 00:00:00.000', 0, 0, 0, 'C404', 0)");
    old.reset();
    const auto console = launch();
    // M9 can be read but not written: the current file enforces the link to a conversation, and
    // C404 does not exist. Only this insert is refused, the transaction goes on, and the flag
    // still turns true.
    EXPECT_THAT(console, HasSubstr("迁移Message失败:"));
    EXPECT_THAT(console, HasSubstr("FOREIGN KEY"));
    EXPECT_THAT(console, Not(HasSubstr("迁移v1-v3失败:")));
    EXPECT_TRUE(flag());
    EXPECT_EQ(current("SELECT count(*) FROM chatMessage"),
              (std::vector<Values>{{std::int64_t{4}}}));
}

TEST_F(OldDatabaseCopyTest, AFreshInstallationStoresTheDefaultAssistantAndUploadsNothing) {
    EXPECT_EQ(launch(), "");
    // With no old file there is nothing to wait for, so the copy counts as done on the first
    // start.
    EXPECT_TRUE(flag());
    EXPECT_EQ(current("SELECT id FROM chatAssistant"), (std::vector<Values>{{"1"}}));
    // Five seconds is well past the three-second delay, so an upload that had been planned would
    // have shown.
    scheduler.advance(5);
    EXPECT_TRUE(cloud.uploads.empty());
    EXPECT_EQ(cloud.subscriberCount(), 1u);
}

TEST_F(OldDatabaseCopyTest, TheOldFileItselfIsNeitherSubscribedNorCopied) {
    writeOldFileWithConversations();
    auto old =
        AppDatabase::open(AppDatabase::fileLocation(SqliteFileVersion::v1), SqliteFileVersion::v1);
    // The old file is passed as the target as well as the source. The call must then return before
    // it subscribes or sets the flag, or the real copy would later be skipped.
    migrateV1ToV3(old, old.get(), services());
    EXPECT_EQ(cloud.subscriberCount(), 0u);
    EXPECT_FALSE(flag());
}

// Rows of the old file the copy cannot read: each is left out and counted,
// the rest comes across, the user is told once, and the copy never runs
// again (it would bring back what the user has deleted since).
TEST_F(OldDatabaseCopyTest, AnUnreadableRowIsLeftOutToldOnceAndTheRestComesAcross) {
    // Names the columns in a fixed order, with fontSize last, and the rows below list their values
    // in that same order.
    const std::string columns =
        "INSERT INTO chatMessage (id, role, content, createdAt, markdownH, isLoaded, token, "
        "conversationId, isInCloud, fontSize) VALUES ";
    // `row` is the tuple put after `columns`, and `reason` is what the notice shows in brackets
    // after "1 message". The integer date 1688202003 is 2023-07-01 09:00:03 UTC, the moment other
    // rows hold as text: a number is refused even when it would make a valid time.
    struct Case {
        const char* name;
        std::string row;
        const char* reason;
    } cases[] = {
        {"an empty id", "('', 'user', 'x', '2023-07-01 09:00:03.000', 0, 0, 0, 'C1', 0, 13)",
         "column \"id\": empty"},
        {"no id", "(NULL, 'user', 'x', '2023-07-01 09:00:03.000', 0, 0, 0, 'C1', 0, 13)",
         "column \"id\": NULL"},
        {"a date as text", "('M9', 'user', 'x', 'yesterday', 0, 0, 0, 'C1', 0, 13)",
         "column \"createdAt\": not a date"},
        {"a date as an integer", "('M9', 'user', 'x', 1688202003, 0, 0, 0, 'C1', 0, 13)",
         "column \"createdAt\": not a date"},
        {"a height as text",
         "('M9', 'user', 'x', '2023-07-01 09:00:03.000', 'tall', 0, 0, 'C1', 0, 13)",
         "column \"markdownH\": not a number"},
        {"a font size as text",
         "('M9', 'user', 'x', '2023-07-01 09:00:03.000', 0, 0, 0, 'C1', 0, 'big')",
         "column \"fontSize\": not an integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        ScopedEnv documents{"XDG_DOCUMENTS_DIR", (home.path() / "Documents").string()};
        // The case before left the flag true; without this the copy would not run for the new
        // directory.
        defaults.set(migrateDatabaseKey, false);
        writeOldFile(
            AppDatabase::fileLocation(SqliteFileVersion::v1),
            std::string(oldSchemaBefore209) + fontSizeAdded + oldRows + columns + c.row + ";");

        const auto console = launch();
        EXPECT_THAT(console, Not(HasSubstr("迁移v1-v3失败:")));
        EXPECT_TRUE(flag());
        EXPECT_EQ(current("SELECT id FROM chatMessage ORDER BY id"),
                  (std::vector<Values>{{"M1"}, {"M2"}, {"M3"}, {"M4"}}));
        EXPECT_EQ(current("SELECT count(*) FROM chatConversation"),
                  (std::vector<Values>{{std::int64_t{3}}}));
        ASSERT_EQ(opened.notices.size(), 1u);
        // Taken as a copy because `opened` is cleared below, while the text is still needed to
        // compare with the next launch.
        const auto notice = opened.notices[0];
        EXPECT_EQ(notice.kind, StartupNotice::Kind::rowsLeftOut);
        EXPECT_THAT(notice.text, HasSubstr("1 row of the earlier version of Morlane"));
        EXPECT_THAT(notice.text, HasSubstr(std::string("1 message (") + c.reason));
        EXPECT_THAT(console, HasSubstr(notice.text));

        // Not yet seen: told again at the next start, and nothing copied twice.
        opened = {};
        // Deletes C2 in the current file while the old file still holds it. If the copy ran once
        // more, C2 would come back.
        run(*AppDatabase::open(AppDatabase::fileLocation(SqliteFileVersion::v3),
                               SqliteFileVersion::v3),
            "DELETE FROM chatConversation WHERE id = 'C2'");
        launch();
        ASSERT_EQ(opened.notices.size(), 1u);
        EXPECT_EQ(opened.notices[0].text, notice.text);
        // Records in the defaults that the user has seen the notice. Until this call a launch
        // gives it again, even though the flag is already true.
        startupNoticeShown(opened.notices[0], defaults);

        // Seen: never told again, and the conversation the user deleted
        // stays deleted.
        opened = {};
        EXPECT_EQ(launch(), "");
        EXPECT_TRUE(opened.notices.empty());
        EXPECT_EQ(current("SELECT id FROM chatConversation ORDER BY id"),
                  (std::vector<Values>{{"C1"}, {"C3"}}));
        opened = {};
    }
}

TEST_F(OldDatabaseCopyTest, RowsLeftOutAreCountedByKindAndReason) {
    // The total of 5 is made up of M1 and M2 with a number as date, M3 with a text as height, M4
    // refused on writing, and conversation C3 with an unreadable date: four messages and one
    // conversation.
    writeOldFile(AppDatabase::fileLocation(SqliteFileVersion::v1),
                 std::string(oldSchemaBefore209) + fontSizeAdded + oldRows +
                     "UPDATE chatMessage SET createdAt = 5 WHERE id IN ('M1', 'M2');"
                     "UPDATE chatMessage SET markdownH = 'x' WHERE id = 'M3';"
                     "UPDATE chatConversation SET created = 'soon' WHERE id = 'C3';");
    const auto console = launch();
    EXPECT_TRUE(flag());
    ASSERT_EQ(opened.notices.size(), 1u);
    // M4 belonged to the conversation left out, so its save is refused.
    EXPECT_THAT(opened.notices[0].text, HasSubstr("5 rows of the earlier version"));
    // Rows of one kind share one entry, and a reason that holds for several of them is named once:
    // M1 and M2 both fail on createdAt.
    EXPECT_THAT(opened.notices[0].text,
                HasSubstr("4 messages (column \"createdAt\": not a date; "));
    EXPECT_THAT(opened.notices[0].text, HasSubstr("FOREIGN KEY"));
    EXPECT_THAT(opened.notices[0].text,
                HasSubstr("1 conversation (column \"created\": not a date)"));
    EXPECT_THAT(console, HasSubstr("迁移Message失败:"));
    // C1 and C2 come across although none of their messages do; a conversation does not depend on
    // its messages.
    EXPECT_EQ(current("SELECT id FROM chatConversation ORDER BY id"),
              (std::vector<Values>{{"C1"}, {"C2"}}));
    EXPECT_TRUE(current("SELECT * FROM chatMessage").empty());
}

// Earlier releases did not always enforce links, so an old file may hold a
// conversation whose prompt is gone. The file is still read and the
// conversation goes to the default assistant, with its messages.
TEST_F(OldDatabaseCopyTest, AConversationOfAMissingPromptComesAcrossToTheDefaultAssistant) {
    writeOldFile(AppDatabase::fileLocation(SqliteFileVersion::v1),
                 std::string(oldSchemaBefore209) + fontSizeAdded + oldRows +
                     "INSERT INTO chatConversation VALUES "
                     "('C4', '2023-07-04 09:00:00.000', 'P404', 0);"
                     "INSERT INTO chatMessage (id, role, content, createdAt, markdownH, isLoaded, "
                     "token, conversationId, isInCloud) VALUES ('M5', 'user', 'still here', "
                     "'2023-07-04 09:00:01.000', 0, 1, 2, 'C4', 0);");
    EXPECT_EQ(launch(), "");
    ASSERT_TRUE(opened.v1);
    // Moving a conversation to the default assistant loses no row, so there is nothing to tell the
    // user.
    EXPECT_TRUE(opened.notices.empty());
    EXPECT_TRUE(flag());
    EXPECT_EQ(current("SELECT id, promptId FROM chatConversation WHERE id = 'C4'"),
              (std::vector<Values>{{"C4", "1"}}));
    EXPECT_EQ(current("SELECT content FROM chatMessage WHERE conversationId = 'C4'"),
              (std::vector<Values>{{"still here"}}));
    // The old file's own migrations ran to their end.
    EXPECT_EQ(rows(*opened.v1, "SELECT identifier FROM schema_migrations ORDER BY identifier"),
              (std::vector<Values>{{"2.0.2"}, {"2.0.9"}, {"2.1.4"}}));
}

// SQLite ends the whole transaction on some errors (a full disk, an I/O
// error); the copy must then fail whole rather than go on outside it.
TEST_F(OldDatabaseCopyTest, AnErrorThatEndsTheTransactionLeavesNothingHalfCopied) {
    writeOldFileWithConversations();
    auto v3 = AppDatabase::makeDatabase(SqliteFileVersion::v3);
    // RAISE(ROLLBACK) ends the whole transaction, where a refused foreign key undoes just its own
    // statement. The trigger fires for M3 alone, so one message is enough to bring down everything
    // written before it.
    run(*v3,
        "CREATE TRIGGER failing BEFORE INSERT ON chatMessage WHEN NEW.id = 'M3' "
        "BEGIN SELECT RAISE(ROLLBACK, 'disk gone'); END");
    v3.reset();

    EXPECT_THAT(launch(), HasSubstr("迁移v1-v3失败:"));
    EXPECT_FALSE(flag());
    // No rows are reported as left out: the copy as a whole is still due.
    EXPECT_TRUE(opened.notices.empty());
    for (const char* table : {"chatMessage", "chatConversation", "chatAssistant"})
        EXPECT_TRUE(current(std::string("SELECT * FROM ") + table).empty()) << table;

    // The trigger is part of the current file's schema and would stop the second try as well.
    run(*opened.v3, "DROP TRIGGER failing");
    EXPECT_EQ(copyAgain(), "");
    EXPECT_TRUE(flag());
    EXPECT_EQ(current("SELECT count(*) FROM chatMessage"),
              (std::vector<Values>{{std::int64_t{4}}}));
}

// Texts of the bundle that end the process, as a kill would, when asked for
// while the current file's write is open: the copy is then cut off after its
// icons and assistants.
class DyingBundleTexts : public FixedBundleTexts {
public:
    // Differs from the 0 the child returns when the copy runs to its end, so the parent can tell a
    // copy that was cut off from one that was not.
    static constexpr int exitCode = 42;

    // Expects the path of the current file, the one whose write lock is tested.
    explicit DyingBundleTexts(std::filesystem::path file) : file_(std::move(file)) {}

    std::string localizedText(std::string_view key,
                              std::string_view englishDefault) const override {
        // _exit runs no destructors and no exit handlers, so the program itself rolls nothing
        // back. The unfinished transaction is left for SQLite to discard when the file is next
        // opened.
        if (writeIsOpen()) _exit(exitCode);
        return FixedBundleTexts::localizedText(key, englishDefault);
    }

private:
    // Asks from a second connection for the write lock. No busy timeout is set, so SQLITE_BUSY
    // comes back at once when another connection is writing. Any other result counts as no open
    // write. If BEGIN succeeds, closing the connection rolls that empty transaction back.
    bool writeIsOpen() const {
        sqlite3* db = nullptr;
        // Opened without SQLITE_OPEN_CREATE, so a text asked for before the current file exists
        // does not create an empty one.
        sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        return rc == SQLITE_BUSY;
    }

    std::filesystem::path file_;
};

TEST_F(OldDatabaseCopyTest, AStartKilledDuringTheCopyLeavesNothingHalfCopied) {
    writeOldFileWithConversations();
    auto old =
        AppDatabase::open(AppDatabase::fileLocation(SqliteFileVersion::v1), SqliteFileVersion::v1);
    // Gives prompt P1 an icon so that the copy has an icon and an assistant to write before it is
    // cut off. Without them the check for leftovers would have little to find.
    run(*old,
        "INSERT INTO morlaneIcon VALUES ('I1', 'Star', 'https://icons.example/star.png', "
        "'2023-06-01 10:00:00.000', 1);"
        "UPDATE chatPrompt SET tabIconId = 'I1' WHERE id = 'P1';");
    // Closed before the fork, because an SQLite connection must not be carried into a child
    // process.
    old.reset();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DyingBundleTexts dying(AppDatabase::fileLocation(SqliteFileVersion::v3));
        dying.resources = bundle.resources;
        openDatabases(StoreServices{cloud, defaults, dying, scheduler});
        // Reached only when the copy was not cut off. It also keeps the child from returning into
        // the test runner and going on with the remaining tests.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), DyingBundleTexts::exitCode) << "the copy was not cut off";

    // The icon and the assistant written before the end are gone with it.
    {
        // Opens the current file directly, not through launch(), which would start the copy again
        // before the leftovers could be looked at. The block closes it before the real launch.
        auto v3 = AppDatabase::open(AppDatabase::fileLocation(SqliteFileVersion::v3),
                                    SqliteFileVersion::v3);
        // The default icon's row comes with the opening of the file, not with the copy, so it is
        // there while I1 is not.
        EXPECT_EQ(rows(*v3, "SELECT id FROM morlaneIcon"), (std::vector<Values>{{defaultIcon}}));
        EXPECT_TRUE(rows(*v3, "SELECT * FROM chatAssistant").empty());
    }
    // The next start copies everything.
    EXPECT_EQ(launch(), "");
    EXPECT_TRUE(flag());
    EXPECT_EQ(current("SELECT id FROM chatAssistant ORDER BY id"),
              (std::vector<Values>{{"1"}, {"P1"}}));
    EXPECT_EQ(current("SELECT count(*) FROM chatMessage"),
              (std::vector<Values>{{std::int64_t{4}}}));
}

}  // namespace
}  // namespace morlane::test
