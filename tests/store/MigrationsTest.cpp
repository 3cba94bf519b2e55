/*
 * Opens database files of different ages and checks what the migrations made of them. A test first
 * puts a file into an older shape, with SQL scripts or by undoing a later step, and then opens it
 * through AppDatabase, which applies the steps not yet recorded in the file. The results are
 * mostly read as raw rows, so a wrong column, type or link is not hidden by the record types.
 * Opening again serves to show that finished steps are not repeated and that stored values last.
 */
#include <gtest/gtest.h>

#include <map>

#include "store/AppDatabase.h"
#include "store/ChatAssistant.h"
#include "store/ChatConversation.h"
#include "store/ChatMessage.h"
#include "store/ChatPrompt.h"
#include "store/Databasable.h"
#include "tests/store/OldFileFixture.h"
#include "tests/store/StoreDoubles.h"
#include "tests/support/TempDir.h"

namespace morlane::test {
namespace {

using Names = std::vector<std::string>;
using Values = std::vector<DatabaseValue>;

class MigrationsTest : public ::testing::Test {
protected:
    // Every call opens the same path, so a second call sees the file as the first left it, with
    // its migrations recorded.
    std::shared_ptr<AppDatabase> openOld() {
        return AppDatabase::open(oldPath, SqliteFileVersion::v1);
    }

    static std::vector<Values> rows(AppDatabase& db, const std::string& sql) {
        return db.dbWriter().read([&](Connection& c) {
            std::vector<Values> out;
            auto statement = c.prepare(sql);
            for (auto& row : fetchRows(statement)) out.push_back(row.values());
            return out;
        });
    }

    static Names identifiers(AppDatabase& db) {
        return db.dbWriter().read(
            [](Connection& c) { return DatabaseMigrator::appliedIdentifiers(c); });
    }

    TempDir temp;
    // Built from `temp`, so it has to be declared after it.
    std::filesystem::path oldPath = temp / "gpt.sqlite";
};

// With no file present, all the old steps run in turn on an empty database, and the outcome has to
// match a file that grew up through them. tableColumns gives an empty list for a table that does
// not exist, so no "newChatPrompt" may be left behind.
TEST_F(MigrationsTest, AFreshOldFileGetsTheLastOldSchema) {
    auto db = openOld();
    EXPECT_EQ(identifiers(*db), (Names{"2.0.2", "2.0.9", "2.1.4"}));
    db->dbWriter().read([](Connection& c) {
        EXPECT_EQ(c.tableColumns("chatPrompt"),
                  (Names{"id", "name", "prompt", "iconURL", "isInCloud", "state", "created",
                         "tabIconId"}));
        EXPECT_EQ(c.tableColumns("chatMessage").back(), "fontSize");
        EXPECT_TRUE(c.tableColumns("newChatPrompt").empty());
    });
    // The column names are quoted because "table", "from" and "to" are SQL keywords.
    EXPECT_EQ(
        rows(*db, "SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list('chatPrompt')"),
        (std::vector<Values>{{"morlaneIcon", "tabIconId", "id"}}));
}

// The script has no font size column, so the step that adds it must give 13 to the four messages
// already there. The insert below leaves the column out to show that 13 is also the default in the
// table itself.
TEST_F(MigrationsTest, AFileBefore209GetsFontSizesAndThePromptRebuild) {
    writeOldFile(oldPath, std::string(oldSchemaBefore209) + oldRows);
    auto db = openOld();
    EXPECT_EQ(identifiers(*db), (Names{"2.0.2", "2.0.9", "2.1.4"}));
    const auto messages = Databasable<ChatMessage>::fetchAll(*db);
    ASSERT_EQ(messages.size(), 4u);
    for (const auto& m : messages) EXPECT_EQ(m.fontSize, 13) << m.id;
    // New rows without a font size read 13 as well.
    db->dbWriter().write([](Connection& c) {
        c.execute(
            "INSERT INTO chatMessage (id, role, content, createdAt, markdownH, isLoaded, "
            "token, conversationId, isInCloud) VALUES ('M9', 'user', '', "
            "'2024-01-01 00:00:00.000', 0, 0, 0, 'C1', 0)");
    });
    EXPECT_EQ(rows(*db, "SELECT fontSize FROM chatMessage WHERE id = 'M9'"),
              (std::vector<Values>{{std::int64_t{13}}}));
}

TEST_F(MigrationsTest, ThePromptRebuildKeepsConversationsLinkedToPrompts) {
    // One message gets 17, unlike the default of 13, so the test can tell a value that was kept
    // from one that was filled in again.
    writeOldFile(oldPath, std::string(oldSchemaBefore209) + fontSizeAdded + oldRows +
                              "UPDATE chatMessage SET fontSize = 17 WHERE id = 'M2';");
    auto db = openOld();
    EXPECT_EQ(identifiers(*db), (Names{"2.0.2", "2.0.9", "2.1.4"}));
    // The icons are gone, every prompt is kept as it was, without a link.
    EXPECT_TRUE(rows(*db, "SELECT * FROM morlaneIcon").empty());
    // The last value, tabIconId, is null for both prompts: the icons they could point to have been
    // removed, while the other columns keep what the file held.
    EXPECT_EQ(rows(*db, "SELECT * FROM chatPrompt ORDER BY id"),
              (std::vector<Values>{
                  {"P1", "Translator", "Translate.", "https://prompts.example/t.png",
                   std::int64_t{1}, std::int64_t{2}, "2023-06-03 10:00:00.250", DatabaseValue{}},
                  {"P2", "Poet", "Rhyme.", "https://prompts.example/p.png", std::int64_t{0},
                   std::int64_t{1}, "2023-06-04 10:00:00.000", DatabaseValue{}}}));
    EXPECT_EQ(rows(*db, "SELECT id, promptId FROM chatConversation ORDER BY id"),
              (std::vector<Values>{{"C1", "P1"}, {"C2", "P2"}, {"C3", "P1"}}));
    EXPECT_EQ(rows(*db, "SELECT id, fontSize FROM chatMessage ORDER BY id"),
              (std::vector<Values>{{"M1", std::int64_t{13}},
                                   {"M2", std::int64_t{17}},
                                   {"M3", std::int64_t{13}},
                                   {"M4", std::int64_t{13}}}));
    // The conversations still point at "chatPrompt", not at the dropped
    // table the rename would have moved them to.
    EXPECT_EQ(rows(*db, "SELECT \"table\" FROM pragma_foreign_key_list('chatConversation')"),
              (std::vector<Values>{{"chatPrompt"}}));
    EXPECT_TRUE(rows(*db, "PRAGMA foreign_key_check").empty());
    // The setting changes how a table rename treats references in other tables, so it must be off
    // again once the migration is done.
    EXPECT_EQ(rows(*db, "PRAGMA legacy_alter_table"), (std::vector<Values>{{std::int64_t{0}}}));
    const auto prompts = Databasable<ChatPrompt>::fetchAll(*db);
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_FALSE(prompts[0].tabIconId);
    // And the link works: removing a prompt removes its conversations and messages.
    db->dbWriter().write(
        [](Connection& c) { c.execute("DELETE FROM chatPrompt WHERE id = 'P1'"); });
    // P1 owned C1 and C3, so only C2 remains, and of the four messages only M3. This works only if
    // the references lead to the rebuilt table and still cascade.
    EXPECT_EQ(rows(*db, "SELECT id FROM chatConversation"), (std::vector<Values>{{"C2"}}));
    EXPECT_EQ(rows(*db, "SELECT id FROM chatMessage"), (std::vector<Values>{{"M3"}}));
}

TEST_F(MigrationsTest, ReopeningAMigratedOldFileChangesNothing) {
    writeOldFile(oldPath, std::string(oldSchemaBefore209) + fontSizeAdded + oldRows);
    // Migrates the file and closes it at once, since the returned handle is not kept.
    openOld();
    auto db = openOld();
    // The icon acts as a marker. The prompt rebuild empties the icon table, so I9 would be missing
    // at the end if a later opening ran that step again.
    db->dbWriter().write([](Connection& c) {
        c.execute(
            "INSERT INTO morlaneIcon VALUES ('I9', 'n', 'https://x', "
            "'2024-01-01 00:00:00.000', 1)");
    });
    // Ordered by rowid, so a table that was dropped and created again would show up even if its
    // text stayed the same but its place changed.
    const auto schema = rows(*db, "SELECT sql FROM sqlite_master ORDER BY rowid");
    db.reset();
    db = openOld();
    EXPECT_EQ(rows(*db, "SELECT sql FROM sqlite_master ORDER BY rowid"), schema);
    EXPECT_EQ(rows(*db, "SELECT id FROM morlaneIcon"), (std::vector<Values>{{"I9"}}));
    EXPECT_EQ(identifiers(*db), (Names{"2.0.2", "2.0.9", "2.1.4"}));
}

// The rebuild fails part-way on a file without a prompt table. The steps before it stay recorded,
// the failed one does not, and the icon it would have removed is still there.
TEST_F(MigrationsTest, AFailingPromptRebuildIsRolledBackWhole) {
    // A file whose prompt table is missing cannot be rebuilt.
    writeOldFile(oldPath, std::string(oldSchemaBefore209) + fontSizeAdded +
                              "INSERT INTO morlaneIcon VALUES ('I1', 'n', 'https://x', "
                              "'2024-01-01 00:00:00.000', 1);"
                              "DROP TABLE chatConversation; DROP TABLE chatPrompt;");
    EXPECT_THROW(openOld(), DatabaseError);
    // Reads the file through a bare pool, because opening it with AppDatabase would start the
    // failing migration again.
    ConnectionPool pool(oldPath);
    pool.read([](Connection& c) {
        EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(c), (Names{"2.0.2", "2.0.9"}));
        auto icons = c.prepare("SELECT count(*) FROM morlaneIcon");
        icons.step();
        EXPECT_EQ(icons.column(0), DatabaseValue(std::int64_t{1}));
    });
}

// Takes over the temporary folder and the query helpers, but opens files in the current format,
// not the old one.
class FreshCurrentFileTest : public MigrationsTest {};

TEST_F(FreshCurrentFileTest, TheDefaultAssistantAndItsConversationsCanBeStoredAtOnce) {
    // The test saves no icon of its own, yet the assistant comes back with one further down, so a
    // new file must already contain the row that the default assistant refers to.
    auto db = AppDatabase::open(temp / "gptv3.sqlite", SqliteFileVersion::v3);
    FixedBundleTexts bundle;
    bundle.resources["icon-chatgpt.png"] = "file:///opt/morlane/icon-chatgpt.png";
    const auto assistant = ChatAssistant::defaultAssistant(bundle);
    ASSERT_TRUE(succeeded(Databasable<ChatAssistant>::save(*db, assistant)));
    const ChatConversation conversation(assistant);
    ASSERT_TRUE(succeeded(Databasable<ChatConversation>::save(*db, conversation)));

    auto stored = ChatAssistant::fetchAll(*db);
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_TRUE(stored[0].tabIcon);
    // Until the icon list arrives the tab shows the bundle's image.
    EXPECT_EQ(stored[0].iconURL(bundle), "file:///opt/morlane/icon-chatgpt.png");
    EXPECT_EQ(ChatConversation::fetchPage(*db, 0, 100).size(), 1u);

    // The hosted backend's list overwrites the seeded row.
    Databasable<MorlaneIcon>::saveAll(
        *db,
        std::vector{MorlaneIcon{.id = std::string(defaultTabIconId),
                                .name = "Default",
                                .url = "https://icons.example/default.png",
                                .created = dateFromMilliseconds(1000),
                                .isInCloud = true}},
        SaveDatabaseConfiguration::standard);
    // The list's icon has the id of the seeded row and so replaces it: the address changes and the
    // count stays at one. The assistant is fetched again because the earlier copy still holds the
    // old icon.
    stored = ChatAssistant::fetchAll(*db);
    EXPECT_EQ(stored[0].iconURL(bundle), "https://icons.example/default.png");
    EXPECT_EQ(rows(*db, "SELECT count(*) FROM morlaneIcon"),
              (std::vector<Values>{{std::int64_t{1}}}));
}

// Covers both sides of adding endedByError: a reply from before the column existed must read as
// false, and a true value written afterwards must survive another opening.
TEST_F(FreshCurrentFileTest, RepliesStoredBeforeTheEndStateReadAsCompleteAndNewOnesKeepIt) {
    const auto file = temp / "gptv3.sqlite";
    FixedBundleTexts bundle;
    bundle.resources["icon-chatgpt.png"] = "file:///opt/morlane/icon-chatgpt.png";
    const auto assistant = ChatAssistant::defaultAssistant(bundle);
    const ChatConversation conversation(assistant);
    {
        // The file as the release before left it: no end state, its
        // migration not recorded, a reply stored in that shape.
        auto db = AppDatabase::open(file, SqliteFileVersion::v3);
        ASSERT_TRUE(succeeded(Databasable<ChatAssistant>::save(*db, assistant)));
        ASSERT_TRUE(succeeded(Databasable<ChatConversation>::save(*db, conversation)));
        // Works backwards from a current file: the column is dropped and its step struck from the
        // record, so the next opening has to apply 1.3.0 again. The insert names its columns
        // because endedByError is no longer among them.
        db->dbWriter().write([&](Connection& c) {
            c.execute("ALTER TABLE chatMessage DROP COLUMN endedByError");
            c.execute("DELETE FROM schema_migrations WHERE identifier = '1.3.0'");
            auto insert = c.prepare(
                "INSERT INTO chatMessage (id, messageId, fontSize, role, content, createdAt, "
                "markdownH, isLoaded, token, conversationId, isInCloud) VALUES ('old', 'old', 13, "
                "'assistant', 'An old reply', '2024-01-01 00:00:00.000', 0, 1, 3, ?, 0)");
            insert.bind(1, conversation.id);
            insert.run();
        });
    }
    auto db = AppDatabase::open(file, SqliteFileVersion::v3);
    EXPECT_EQ(identifiers(*db).back(), "1.3.0");
    // A reply that broke off half-way, marked as loaded and as ended by an error.
    auto cut = ChatMessage("cut", std::nullopt, conversation.id, Chat::Role::assistant, "Half a",
                           std::chrono::system_clock::now(), 2, 13, {}, false);
    cut.isLoaded = true;
    cut.endedByError = true;
    ASSERT_TRUE(succeeded(Databasable<ChatMessage>::save(*db, cut)));
    // Closed and opened again so that the value is read from the file after a further pass over
    // the migrations.
    db.reset();

    db = AppDatabase::open(file, SqliteFileVersion::v3);
    // Keyed by message id, so the comparison does not depend on the order of the rows.
    std::map<std::string, bool> endedByError;
    for (const auto& message : Databasable<ChatMessage>::fetchAll(*db))
        endedByError[message.id] = message.endedByError;
    EXPECT_EQ(endedByError, (std::map<std::string, bool>{{"old", false}, {"cut", true}}));
}

}  // namespace
}  // namespace morlane::test
