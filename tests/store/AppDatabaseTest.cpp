#include "store/AppDatabase.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <fstream>

#include "store/Schema.h"
#include "tests/store/StoreFixture.h"

namespace morlane::test {
namespace {

using Names = std::vector<std::string>;

// Lists tables in the order they were created, which is what ordering by rowid in sqlite_master
// gives. A table dropped and built again therefore moves to the end. SQLite's own tables are left
// out.
Names tablesOf(Connection& c) {
    Names names;
    auto statement = c.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY rowid");
    for (const auto& row : fetchRows(statement))
        names.push_back(std::get<std::string>(row.values()[0]));
    return names;
}

std::string single(Connection& c, const std::string& sql) {
    auto statement = c.prepare(sql);
    EXPECT_TRUE(statement.step()) << sql;
    auto value = statement.column(0);
    if (auto text = std::get_if<std::string>(&value)) return *text;
    return std::to_string(std::get<std::int64_t>(value));
}

class AppDatabaseTest : public StoreFixture {};

TEST_F(AppDatabaseTest, FirstLaunchCreatesFolderAndBothFilesWithTheirSchemas) {
    struct Case {
        SqliteFileVersion version;
        const char* file;
        Names tables;
        Names migrations;
    };
    const Case cases[] = {
        {SqliteFileVersion::v3,
         "gptv3.sqlite",
         {"schema_migrations", "cloudToken", "morlaneIcon", "chatAssistant", "chatAssistantFile",
          "chatConversation", "chatMessage", "chatMessageFile", "cloudPendingDelete"},
         {"1.0.0", "1.1.0", "1.2.0", "1.3.0"}},
        {SqliteFileVersion::v1,
         "gpt.sqlite",
         // The prompt table is rebuilt by the last migration.
         {"schema_migrations", "cloudToken", "morlaneIcon", "chatConversation", "chatMessage",
          "chatPrompt"},
         {"2.0.2", "2.0.9", "2.1.4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto db = AppDatabase::makeDatabase(c.version);
        const auto file = temp_.path() / "Documents" / "com.veldarine.gpt" / c.file;
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(db->dbWriter().path(), file);
        db->dbWriter().read([&](Connection& conn) {
            EXPECT_EQ(tablesOf(conn), c.tables);
            EXPECT_EQ(single(conn, "PRAGMA journal_mode"), "wal");
            EXPECT_EQ(single(conn, "PRAGMA integrity_check"), "ok");
            EXPECT_EQ(single(conn, "PRAGMA foreign_keys"), "1");
            EXPECT_FALSE(conn.prepare("PRAGMA foreign_key_check").step());
            EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(conn), c.migrations);
        });
    }
}

// Column order matters because an INSERT without a column list, like the one in the reopening test
// below, assigns its values by position.
TEST_F(AppDatabaseTest, CurrentTablesHaveTheirColumnsInOrder) {
    const std::pair<const char*, Names> cases[] = {
        {"cloudToken", {"zoneName", "tokenData", "createdAt"}},
        {"morlaneIcon", {"id", "name", "url", "created", "isInCloud"}},
        {"chatAssistantFile", {"id", "url", "name", "mode", "type", "isInCloud", "assistantId"}},
        {"chatMessage",
         {"id", "messageId", "fontSize", "role", "content", "createdAt", "markdownH", "isLoaded",
          "token", "conversationId", "isInCloud", "endedByError"}},
        {"chatMessageFile", {"id", "url", "name", "mode", "type", "messageId"}},
    };
    db().dbWriter().read([&](Connection& conn) {
        for (const auto& [table, columns] : cases)
            EXPECT_EQ(conn.tableColumns(table), columns) << table;
    });
}

TEST_F(AppDatabaseTest, ReopeningAMigratedFileChangesNothing) {
    // Called for its effect: the file is created and migrated before a row goes in.
    db();
    exec("INSERT INTO morlaneIcon VALUES ('I', 'n', 'https://x', '2024-01-01 00:00:00.000', 1)");
    const auto before = query("SELECT sql FROM sqlite_master ORDER BY rowid");
    // The first database is let go before the same file is opened again, so the second open works
    // from what is on disk.
    db_.reset();
    auto reopened = AppDatabase::makeDatabase(SqliteFileVersion::v3);
    db_ = reopened;
    const auto after = query("SELECT sql FROM sqlite_master ORDER BY rowid");
    // The loop indexes both lists by the length of the first, so unequal lengths must end the test
    // here.
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i].values(), after[i].values());
    EXPECT_EQ(count("morlaneIcon"), 1);
    EXPECT_EQ(texts("schema_migrations", "identifier"),
              (Names{"1.0.0", "1.1.0", "1.2.0", "1.3.0"}));
}

TEST_F(AppDatabaseTest, AnExistingTableIsLeftAsItIs) {
    const auto file = AppDatabase::fileLocation(SqliteFileVersion::v3);
    std::filesystem::create_directories(file.parent_path());
    {
        // The inner block closes this pool before the application opens the file, leaving a table
        // that the migrations did not make.
        ConnectionPool pool(file);
        pool.write([](Connection& c) {
            c.execute("CREATE TABLE chatMessageFile (id TEXT PRIMARY KEY, other TEXT)");
        });
    }
    db();
    db().dbWriter().read([&](Connection& c) {
        EXPECT_EQ(c.tableColumns("chatMessageFile"), (Names{"id", "other"}));
        // All twelve columns of chatMessage are there, so the migrations ran to the end and did
        // not stop at the table that already existed.
        EXPECT_EQ(c.tableColumns("chatMessage").size(), 12u);
    });
}

// Migration "b" creates its own table before it fails. The missing table b thus shows a rollback
// of the whole step, the recorded "a" shows that earlier steps stay, and the missing c shows that
// later ones do not run.
TEST_F(AppDatabaseTest, AFailingMigrationIsRolledBackWholeAndStopsTheRun) {
    ConnectionPool pool(temp_ / "m.sqlite");
    DatabaseMigrator migrator;
    migrator.registerMigration("a", [](Connection& c) { c.execute("CREATE TABLE a (x)"); });
    migrator.registerMigration("b", [](Connection& c) {
        c.execute("CREATE TABLE b (x)");
        c.execute("CREATE TABLE a (x)");  // already there: fails
    });
    migrator.registerMigration("c", [](Connection& c) { c.execute("CREATE TABLE c (x)"); });
    EXPECT_THROW(migrator.migrate(pool), DatabaseError);
    pool.read([](Connection& c) {
        EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(c), Names{"a"});
        EXPECT_TRUE(c.tableColumns("b").empty());
        EXPECT_TRUE(c.tableColumns("c").empty());
    });
    // SQLite keeps foreign_keys per connection, so it is asked on the writing side, where the
    // migrations ran, and not on a reader.
    pool.barrierWrite([](Connection& c) { EXPECT_EQ(single(c, "PRAGMA foreign_keys"), "1"); });
}

TEST_F(AppDatabaseTest, AMigrationLeavingBrokenLinksFails) {
    ConnectionPool pool(temp_ / "fk.sqlite");
    DatabaseMigrator migrator;
    migrator.registerMigration("links", [](Connection& c) {
        c.execute("CREATE TABLE p (id TEXT PRIMARY KEY)");
        c.execute("CREATE TABLE k (id TEXT, p TEXT REFERENCES p(id))");
        // Table p is empty, so this row points to nothing. The migration must be refused and table
        // k must vanish along with the row.
        c.execute("INSERT INTO k VALUES ('1', 'missing')");
    });
    EXPECT_THROW(migrator.migrate(pool), DatabaseError);
    pool.read([](Connection& c) { EXPECT_TRUE(c.tableColumns("k").empty()); });
}

TEST_F(AppDatabaseTest, UnwritableDocumentsFolderStopsTheProgramNamingThePath) {
    // In this style the child starts the test program afresh and runs this test from its
    // beginning, so the preparation before EXPECT_DEATH happens there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A plain file where the folder should be.
    std::ofstream(temp_.path() / "Documents") << "not a folder";
    EXPECT_DEATH(AppDatabase::makeDatabase(SqliteFileVersion::v3), "Unresolved error .*Documents");
}

TEST_F(AppDatabaseTest, UnreadableFileStopsTheProgramWithSQLitesMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto file = AppDatabase::fileLocation(SqliteFileVersion::v3);
    std::filesystem::create_directories(file.parent_path());
    // Content is needed here: SQLite takes an empty file for a new database and would open it
    // without complaint.
    std::ofstream(file) << "this is not a database, and it is long enough to have a header page";
    EXPECT_DEATH(AppDatabase::makeDatabase(SqliteFileVersion::v3),
                 "Unresolved error .*gptv3.sqlite.*file is not a database");
}

// A file the user may not write. Mode 444 alone does not stop root, so when
// the tests run as root the folder is handed to an ordinary account, which
// the process becomes right before opening it.
class ReadOnlyFileTest : public StoreFixture {
protected:
    // Serves as both the user id and the group id.
    static constexpr uid_t nobody = 65534;

    // The file is first created with the current schema, so that being read-only is the only thing
    // wrong with it. When run as root, the folders change owner as well, which leaves the mode of
    // the file as the one obstacle for the ordinary account.
    void makeCurrentFileReadOnly() {
        const auto file = AppDatabase::fileLocation(SqliteFileVersion::v3);
        std::filesystem::create_directories(file.parent_path());
        AppDatabase::open(file, SqliteFileVersion::v3);
        if (::geteuid() == 0) {
            for (const auto& path : {temp_.path() / "Documents", file.parent_path(), file})
                ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0) << path;
        }
        std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    }

    static void becomeOrdinaryUser() {
        if (::geteuid() != 0) return;
        // The group has to change first, because after setuid the process no longer has the right
        // to change it. If either call fails, abort ends the child without the expected message,
        // and the death test fails.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) std::abort();
    }
};

TEST_F(ReadOnlyFileTest, AReadOnlyCurrentFileStopsTheStartNamingTheFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    makeCurrentFileReadOnly();
    // The change of user happens inside the statement under test, so only the child gives up its
    // rights and the parent keeps its own.
    EXPECT_DEATH(
        {
            becomeOrdinaryUser();
            AppDatabase::makeDatabase(SqliteFileVersion::v3);
        },
        "Unresolved error .*com.veldarine.gpt/gptv3.sqlite: the file is read-only");
}

// SQLite's authorizer refuses chosen statements, the way a failing disk or
// a busy file would make them fail, once each.
class RefusedStatements {
public:
    // SQLite keeps the address of this object as the callback's context, so the object must not
    // move while installed. The connection is borrowed and has to outlive it.
    explicit RefusedStatements(Connection& connection) : db_(connection.handle()) {
        sqlite3_set_authorizer(db_, &RefusedStatements::authorize, this);
    }
    // Without this, SQLite would go on calling back into a destroyed object.
    ~RefusedStatements() { sqlite3_set_authorizer(db_, nullptr, nullptr); }

    // Both counters include the refused first attempt, so 2 means refused once and then tried
    // again.
    int rollbacks = 0;
    int foreignKeyPragmas = 0;

private:
    static int authorize(void* self, int action, const char* first, const char*, const char*,
                         const char*) {
        auto& refused = *static_cast<RefusedStatements*>(self);
        const std::string name = first ? first : "";
        // The count rises only when action and name both match. The first ROLLBACK sees 0 and is
        // denied, the second sees 1 and passes.
        if (action == SQLITE_TRANSACTION && name == "ROLLBACK" && refused.rollbacks++ == 0)
            return SQLITE_DENY;
        if (action == SQLITE_PRAGMA && name == "foreign_keys" && refused.foreignKeyPragmas++ == 0)
            return SQLITE_DENY;
        return SQLITE_OK;
    }

    sqlite3* db_;
};

TEST_F(AppDatabaseTest, AFailingCleanUpAfterAFailedMigrationKeepsTheMigrationsError) {
    ConnectionPool pool(temp_ / "cleanup.sqlite");
    // Held outside the migration because the clean-up runs after the migration has thrown, and the
    // refusals must still be in place then.
    std::unique_ptr<RefusedStatements> refused;
    DatabaseMigrator migrator;
    migrator.registerMigration("broken", [&](Connection& c) {
        c.execute("CREATE TABLE half (x)");
        // Installed only now, so that the statements which prepare the migration are neither
        // counted nor refused.
        refused = std::make_unique<RefusedStatements>(c);
        throw DatabaseError("the migration's own failure");
    });
    try {
        migrator.migrate(pool);
        ADD_FAILURE() << "the migration did not fail";
    } catch (const DatabaseError& error) {
        EXPECT_STREQ(error.what(), "the migration's own failure");
    }
    // The clean-up was tried, refused, and tried again.
    ASSERT_TRUE(refused);
    EXPECT_GE(refused->rollbacks, 2);
    EXPECT_GE(refused->foreignKeyPragmas, 2);
    // The refusals are taken off the connection before its state is examined below: no open
    // transaction, foreign keys on, and no trace of the migration.
    refused.reset();
    pool.barrierWrite([](Connection& c) {
        EXPECT_FALSE(c.inTransaction());
        EXPECT_EQ(single(c, "PRAGMA foreign_keys"), "1");
        EXPECT_TRUE(c.tableColumns("half").empty());
        EXPECT_TRUE(DatabaseMigrator::appliedIdentifiers(c).empty());
    });
}

TEST_F(AppDatabaseTest, MigrationsOfANewerReleaseAreKeptAndTheFileIsUsed) {
    const auto file = temp_ / "newer.sqlite";
    AppDatabase::open(file, SqliteFileVersion::v3)->dbWriter().write([](Connection& c) {
        // Neither identifier is among the known ones, which end at 1.3.0. They are stored out of
        // numeric order on purpose, and the expected list below shows that they come back as
        // inserted.
        c.execute("INSERT INTO schema_migrations VALUES ('2.0.0'), ('1.5.0')");
    });
    auto reopened = AppDatabase::open(file, SqliteFileVersion::v3);
    EXPECT_EQ(reopened->newerMigrations(), (Names{"2.0.0", "1.5.0"}));
    EXPECT_TRUE(AppDatabase::open(temp_ / "fresh.sqlite", SqliteFileVersion::v3)
                    ->newerMigrations()
                    .empty());
}

TEST(TableTest, NamesMapToTablesExactly) {
    const std::pair<const char*, std::optional<Table>> cases[] = {
        {"chatPrompt", Table::chatPrompt}, {"chatMessageFile", Table::chatMessageFile},
        {"cloudToken", Table::cloudToken}, {"ChatPrompt", std::nullopt},
        {"chatprompt", std::nullopt},      {"", std::nullopt},
        {"unknown", std::nullopt},
    };
    for (const auto& [name, table] : cases) EXPECT_EQ(tableNamed(name), table) << name;
    // The round trip over all tables catches a table whose name is missing from, or different in,
    // one of the two directions.
    for (Table table : allTables) EXPECT_EQ(tableNamed(tableName(table)), table);
}

TEST(SqliteFileVersionTest, FileNames) {
    EXPECT_EQ(databaseFileName(SqliteFileVersion::v1), "gpt.sqlite");
    EXPECT_EQ(databaseFileName(SqliteFileVersion::v3), "gptv3.sqlite");
}

}  // namespace
}  // namespace morlane::test
