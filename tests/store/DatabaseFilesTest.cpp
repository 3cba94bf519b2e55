/*
 * Checks the database files themselves: who may read them, and whether a file altered by a newer
 * release is used or refused. The permission tests go through openDatabases(), as a real start
 * does, and compare exact modes under a fixed umask. The schema tests create a current file, alter
 * it, record a later migration in schema_migrations and open it again. A file that can still be
 * read and written opens normally; otherwise AppDatabase::open throws, and a start through
 * openDatabases() ends the process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "store/AppDatabase.h"
#include "store/ChatConversation.h"
#include "store/OldDatabaseCopy.h"
#include "tests/store/StoreFilesFixture.h"

namespace morlane::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Keeps the permission bits and the setuid, setgid and sticky bits and drops the file type, so
    // a comparison with 0600 is exact. When stat fails the test is marked as failed and the result
    // is 0.
    return info.st_mode & 07777;
}

// The usual umask for the length of a test, whatever the test runner's.
class UsualUmask {
public:
    // umask() returns the mask it replaces, which the destructor puts back. With 022 a new folder
    // gets 0755 and a new file 0644, the modes the tests start from. The mask belongs to the whole
    // process, not to one thread.
    UsualUmask() : saved_(::umask(022)) {}
    ~UsualUmask() { ::umask(saved_); }

private:
    mode_t saved_;
};

// The umask is set before anything of the fixture is made.
class DatabaseFilesTest : private UsualUmask, public StoreFilesFixture {
protected:
    // v3 is gptv3.sqlite and v1 is gpt.sqlite, in the same folder.
    static fs::path currentFile() { return AppDatabase::fileLocation(SqliteFileVersion::v3); }
    static fs::path oldFile() { return AppDatabase::fileLocation(SqliteFileVersion::v1); }
};

// The log holds committed rows that are not yet in the main file, so it has to be as private as
// the database. SQLite removes the -wal and -shm files when the last connection closes, so call
// this while the databases are open.
void expectPrivate(const fs::path& folder) {
    EXPECT_EQ(modeOf(folder), 0700u);
    for (const char* name : {"gptv3.sqlite", "gptv3.sqlite-wal", "gptv3.sqlite-shm", "gpt.sqlite",
                             "gpt.sqlite-wal", "gpt.sqlite-shm"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(folder / name));
        EXPECT_EQ(modeOf(folder / name), 0600u);
    }
}

TEST_F(DatabaseFilesTest, AFirstStartMakesTheFolderAndEveryFileOfBothDatabasesPrivate) {
    auto opened = openDatabases(services());
    // A write and a read, so that the log and the index are surely there.
    opened.v3->dbWriter().write([](Connection& c) { c.execute("DELETE FROM chatMessage"); });
    EXPECT_TRUE(ChatConversation::fetchPage(*opened.v3, 0, 10).empty());
    expectPrivate(currentFile().parent_path());
    // The user's own Documents folder is not ours to change.
    EXPECT_EQ(modeOf(temp.path() / "Documents"), 0755u);
}

TEST_F(DatabaseFilesTest, FilesAnEarlierReleaseLeftReadableByOthersAreTightenedAtStart) {
    const auto folder = currentFile().parent_path();
    // sqlite3_open creates a missing file but not a missing folder.
    fs::create_directories(folder);
    // Both files as SQLite makes them under the usual umask, with their log
    // and index left behind by a connection that is still open.
    std::vector<sqlite3*> open;
    for (const auto& file : {currentFile(), oldFile()}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode = WAL; CREATE TABLE leftover (x);"
                               "INSERT INTO leftover VALUES (1);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Kept open on purpose: closing the last connection would fold the log into the file and
        // delete both side files before the start under test sees them.
        open.push_back(db);
    }
    fs::permissions(folder, fs::perms(0755));
    for (const char* name : {"gptv3.sqlite", "gptv3.sqlite-wal", "gptv3.sqlite-shm", "gpt.sqlite",
                             "gpt.sqlite-wal", "gpt.sqlite-shm"})
        ASSERT_EQ(modeOf(folder / name), 0644u) << name;

    auto opened = openDatabases(services());
    // Closed only after openDatabases() holds connections of its own, so the side files stay for
    // the check below.
    for (auto* db : open) sqlite3_close(db);
    ASSERT_TRUE(opened.v1);
    expectPrivate(folder);
}

// A file that a newer release changed so that this one can no longer read
// and write it is refused before anything in it changes; one that this
// release can still use is used.
struct NewerSchemaCase {
    const char* name;
    // Either SQL to run as it stands, or "rebuild chatMessage " followed by a column definition,
    // for a change that ALTER TABLE cannot make.
    std::string change;
    // Empty when this release can use the file.
    std::string problem;
};

// Returns the table's own CREATE statement with one more column put right after the first
// parenthesis: "(id ..." becomes "("rating" INTEGER NOT NULL, id ...". SQLite's ADD COLUMN refuses
// NOT NULL without a default, hence this way round.
std::string rebuiltWithColumn(Connection& c, const std::string& table, const std::string& column) {
    auto statement = c.prepare("SELECT sql FROM sqlite_master WHERE name = ?");
    statement.bind(1, table);
    EXPECT_TRUE(statement.step());
    auto sql = std::get<std::string>(statement.column(0));
    sql.insert(sql.find('(') + 1, column + ", ");
    return sql;
}

TEST_F(DatabaseFilesTest, AFileANewerReleaseChangedIsUsedOnlyWhenThisReleaseCanReadAndWriteIt) {
    const std::vector<NewerSchemaCase> cases = {
        {"a column added as NOT NULL without a default",
         "rebuild chatMessage \"rating\" INTEGER NOT NULL",
         "the table \"chatMessage\" has a column \"rating\" that needs a value this version "
         "cannot give"},
        {"a column this release reads dropped",
         "ALTER TABLE chatConversation DROP COLUMN isInCloud",
         "the table \"chatConversation\" has no column \"isInCloud\""},
        {"a table this release uses dropped", "DROP TABLE chatAssistantFile",
         "the table \"chatAssistantFile\" is missing"},
        {"a nullable column added", "ALTER TABLE chatMessage ADD COLUMN rating INTEGER", ""},
        {"a column added with a default",
         "ALTER TABLE chatMessage ADD COLUMN rating INTEGER NOT NULL DEFAULT 0", ""},
        {"a table added", "CREATE TABLE later (x TEXT NOT NULL)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const auto file = folder.path() / "gptv3.sqlite";
        // Creates the file with this release's schema. The store is a temporary that ends with the
        // statement, before the file's bytes are read below.
        AppDatabase::open(file, SqliteFileVersion::v3)
            ->writeWithoutForeignKeys([&](Connection& db) {
                if (c.change.rfind("rebuild ", 0) == 0) {
                    // The prefix "rebuild chatMessage " is 20 characters long, which leaves the
                    // column definition. The statement is read before the rename, since it is
                    // looked up by the table's name.
                    const auto sql = rebuiltWithColumn(db, "chatMessage", c.change.substr(20));
                    // Keeps the rename from rewriting foreign keys in other tables. They go on
                    // naming chatMessage and so fit the rebuilt table, not "dropped". This also
                    // needs enforcement to be off, as it is here.
                    db.execute("PRAGMA legacy_alter_table = ON");
                    db.execute("ALTER TABLE chatMessage RENAME TO dropped");
                    db.execute(sql);
                    db.execute("DROP TABLE dropped");
                    db.execute("PRAGMA legacy_alter_table = OFF");
                } else {
                    db.execute(c.change);
                }
                // A version this release does not know is what marks the file as newer.
                db.execute("INSERT INTO schema_migrations VALUES ('9.0.0')");
            });
        const auto before = [&] {
            std::ostringstream bytes;
            bytes << std::ifstream(file, std::ios::binary).rdbuf();
            return bytes.str();
        };
        const auto stored = before();

        if (!c.problem.empty()) {
            try {
                AppDatabase::open(file, SqliteFileVersion::v3);
                ADD_FAILURE() << "the file was used";
            } catch (const DatabaseError& error) {
                EXPECT_THAT(error.what(), HasSubstr(file.string()));
                EXPECT_THAT(error.what(), HasSubstr("written by a newer version of Morlane"));
                EXPECT_THAT(error.what(), HasSubstr("9.0.0"));
                EXPECT_THAT(error.what(), HasSubstr(c.problem));
                EXPECT_THAT(error.what(), HasSubstr("Start the newer version of Morlane again"));
            }
            // Compared inside EXPECT_TRUE so that a failure does not print the whole file.
            EXPECT_TRUE(stored == before()) << "the refused file was changed";
            // A change could also sit in the log without touching the main file, so a log that is
            // left over must be empty.
            EXPECT_FALSE(fs::exists(fs::path(file.string() + "-wal")) &&
                         fs::file_size(fs::path(file.string() + "-wal")) > 0);
        } else {
            auto database = AppDatabase::open(file, SqliteFileVersion::v3);
            EXPECT_EQ(database->newerMigrations(), (std::vector<std::string>{"9.0.0"}));
            // A message saves with the columns this release writes.
            database->writeWithoutForeignKeys([](Connection& db) {
                db.execute(
                    "INSERT INTO chatMessage (id, messageId, role, content, createdAt, markdownH, "
                    "isLoaded, token, fontSize, isInCloud, conversationId) VALUES ('M1', 'M1', "
                    "'user', 'hi', '2024-01-01 00:00:00.000', 0, 1, 1, 13, 0, 'C1')");
            });
        }
    }
}

TEST_F(DatabaseFilesTest, AStartOnAFileANewerReleaseMadeUnusableStopsNamingTheFile) {
    // In this style GoogleTest starts the test program afresh for the dying process instead of
    // only forking, which matters when threads may be running. The child therefore repeats the
    // set-up below before it reaches EXPECT_DEATH.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::create_directories(currentFile().parent_path());
    AppDatabase::open(currentFile(), SqliteFileVersion::v3)
        ->writeWithoutForeignKeys([](Connection& db) {
            db.execute("ALTER TABLE chatMessage DROP COLUMN token");
            db.execute("INSERT INTO schema_migrations VALUES ('9.0.0')");
        });
    // The text is a regular expression matched against what the dying process writes to stderr; it
    // asks for the file's name and the missing column in one message.
    EXPECT_DEATH(openDatabases(services()),
                 "Unresolved error .*gptv3.sqlite: this file was written by a newer version of "
                 "Morlane.*no column \"token\"");
}

}  // namespace
}  // namespace morlane::test
