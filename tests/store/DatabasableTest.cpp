/*
 * Exercises Databasable's saves, batch saves, fetches and deletes against a real SQLite database,
 * along with the connection rules beneath them. A write reports through its SaveResult, handed
 * back or passed to a callback, and a failure also leaves a line on the console, so tests check
 * the result, the log and the rows that remain. Conversations, messages and message files are
 * linked by foreign keys: a test stores the parents first, or leaves one out to provoke a failure.
 * The later tests cover rollback, turning enforcement off and on, and readers and writers on
 * several threads.
 */
#include "store/Databasable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "store/ChatMessage.h"
#include "store/ChatMessageFile.h"
#include "store/CloudTokenItem.h"
#include "store/MorlaneIcon.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/CapturedConsole.h"

namespace morlane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Names = std::vector<std::string>;

// The defaults matter to some tests: ms = 0 is stored as "1970-01-01 00:00:00.000", and "n" marks
// an icon whose name was not chosen by the test.
MorlaneIcon dbIcon(const std::string& id, const std::string& name = "n", std::int64_t ms = 0) {
    return MorlaneIcon{.id = id,
                       .name = name,
                       .url = "https://icons.example/" + id + ".png",
                       .created = dateFromMilliseconds(ms),
                       .isInCloud = true};
}

ChatMessageFile dbFile(const std::string& id, const std::string& messageId) {
    // No name is passed, yet make() fills one in; the test of absent optionals asserts this before
    // it clears the name.
    return ChatMessageFile::make(id, messageId, ChatFileType::file, "file:///tmp/" + id + ".pdf",
                                 std::nullopt, ChatFileMode::none);
}

// The conversation has to be stored already for a save to succeed. Tests pass an id such as "C9"
// to make the foreign key fail.
ChatMessage dbMessage(const std::string& id, const std::string& conversationId = "C1") {
    return ChatMessage(id, std::nullopt, conversationId, Chat::Role::user, "hello " + id,
                       dateFromMilliseconds(1700000000000), 3, 13, {}, false);
}

class DatabasableTest : public StoreFixture {
protected:
    // Tells an update in place from a replacement: SQLite would delete a replaced row and insert
    // it again under a new rowid. The row must exist, since the first result is read without a
    // check.
    std::int64_t rowid(const std::string& table, const std::string& id) {
        return std::get<std::int64_t>(
            query("SELECT rowid FROM " + table + " WHERE id = '" + id + "'")[0].values()[0]);
    }
};

TEST_F(DatabasableTest, SaveInsertsThenUpdatesTheSameRowInPlace) {
    ASSERT_TRUE(succeeded(Databasable<MorlaneIcon>::save(db(), dbIcon("a", "first"))));
    const auto before = rowid("morlaneIcon", "a");
    // Every column but the key differs from the first save, so a column missing from the update
    // would show up below.
    auto changed = dbIcon("a", "second", 5000);
    changed.url = "https://icons.example/other.png";
    changed.isInCloud = false;
    ASSERT_TRUE(succeeded(Databasable<MorlaneIcon>::save(db(), changed)));
    EXPECT_EQ(count("morlaneIcon"), 1);
    EXPECT_EQ(rowid("morlaneIcon", "a"), before);
    const auto stored = Databasable<MorlaneIcon>::fetchAll(db());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "second");
    EXPECT_EQ(stored[0].url, "https://icons.example/other.png");
    EXPECT_EQ(stored[0].created, dateFromMilliseconds(5000));
    EXPECT_FALSE(stored[0].isInCloud);
}

TEST_F(DatabasableTest, InsertIfMissingNeverTouchesAStoredRow) {
    bool inserted = false;
    db().dbWriter().write(
        [&](Connection& c) { inserted = insertRecordIfMissing(c, dbIcon("a", "first")); });
    EXPECT_TRUE(inserted);
    // An update of the same table in between must not count as an insert.
    db().dbWriter().write([&](Connection& c) {
        upsertRecord(c, dbIcon("b"));
        inserted = insertRecordIfMissing(c, dbIcon("a", "second", 5000));
    });
    EXPECT_FALSE(inserted);
    // "first" belongs to "a", which kept its name and date; "n" belongs to "b", the row that was
    // upserted in between.
    EXPECT_EQ(texts("morlaneIcon", "name"), (std::vector<std::string>{"first", "n"}));
    EXPECT_EQ(texts("morlaneIcon", "created"),
              (std::vector<std::string>{"1970-01-01 00:00:00.000", "1970-01-01 00:00:00.000"}));
}

TEST_F(DatabasableTest, AnAbsentOptionalOverwritesAStoredValueWithNull) {
    insertConversation("C1");
    Databasable<ChatMessage>::save(db(), dbMessage("M1"));
    auto named = dbFile("F1", "M1");
    // Both values must be there at first, or the NULLs found below would prove nothing.
    ASSERT_TRUE(named.name && named.url);
    Databasable<ChatMessageFile>::save(db(), named);
    named.name.reset();
    named.url.reset();
    Databasable<ChatMessageFile>::save(db(), named);
    // Reads the columns by plain SQL, so that NULL is seen in the row itself and not through the
    // model's own reading.
    const auto rows = query("SELECT url, name FROM chatMessageFile");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(isNull(rows[0].values()[0]));
    EXPECT_TRUE(isNull(rows[0].values()[1]));
}

TEST_F(DatabasableTest, SavingAParentKeepsItsChildren) {
    // Replacing the row would cascade to the message files; an upsert must not.
    insertConversation("C1");
    auto m = dbMessage("M1");
    m.files = {std::make_shared<ChatMessageFile>(dbFile("F1", "M1")),
               std::make_shared<ChatMessageFile>(dbFile("F2", "M1"))};
    // Writes the message together with its files. The later plain save writes the message row
    // only, so the two files counted afterwards are the ones stored here.
    ASSERT_TRUE(succeeded(m.saveWithFiles(db())));
    m.content = "edited";
    ASSERT_TRUE(succeeded(Databasable<ChatMessage>::save(db(), m)));
    EXPECT_EQ(count("chatMessageFile"), 2);
    EXPECT_EQ(texts("chatMessage", "content"), Names{"edited"});
}

TEST_F(DatabasableTest, SaveFailureIsReportedAndLogged) {
    std::vector<SaveResult> seen;
    const auto out = capturedConsole([&] {
        // No conversation C9: the foreign key fails.
        Databasable<ChatMessage>::save(db(), dbMessage("M1", "C9"),
                                       [&](const SaveResult& r) { seen.push_back(r); });
    });
    // The callback runs exactly once, and before save() returns, for a failure too.
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_FALSE(succeeded(seen[0]));
    EXPECT_THAT(out, StartsWith("数据库save失败:SQLite error"));
    EXPECT_THAT(out, HasSubstr("FOREIGN KEY"));
    EXPECT_EQ(count("chatMessage"), 0);
}

struct BatchCase {
    const char* name;
    // As the cases below show, the first flag turns on deletion by column, the second deletes the
    // whole table and wins over the first, and then come the column and the value to match.
    SaveDatabaseConfiguration configuration;
    Names remaining;  // ids after saving icons "new1", "new2" over "a", "b", "c"
};

class BatchSaveTest : public DatabasableTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchSaveTest, DeletesWhatTheConfigurationSaysThenSavesInOrder) {
    // "a" and "c" share the name "x" and "b" has "y", so deleting by name "x" leaves only "b" for
    // the new icons to join.
    Databasable<MorlaneIcon>::saveAll(
        db(), std::vector{dbIcon("a", "x"), dbIcon("b", "y"), dbIcon("c", "x")},
        SaveDatabaseConfiguration::standard);
    std::optional<SaveResult> result;
    Databasable<MorlaneIcon>::saveAll(db(), std::vector{dbIcon("new1"), dbIcon("new2")},
                                      GetParam().configuration,
                                      [&](const SaveResult& r) { result = r; });
    // An empty optional would mean that the callback had not been called by the time saveAll()
    // returned.
    ASSERT_TRUE(result && succeeded(*result));
    EXPECT_EQ(texts("morlaneIcon", "id"), GetParam().remaining);
}

// "byColumnNoValue" shows that a missing value deletes nothing, rather than matching NULL.
// "allWinsOverColumn" names "y", which alone would leave "a" and "c", yet neither survives. The
// function at the end turns each case's name into the test's name, so names must be unique and
// hold only letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(
    Options, BatchSaveTest,
    ::testing::Values(
        BatchCase{"standard", SaveDatabaseConfiguration::standard, {"a", "b", "c", "new1", "new2"}},
        BatchCase{"deleteAllFirst", SaveDatabaseConfiguration::deleteAllFirst, {"new1", "new2"}},
        BatchCase{"byColumn", {true, false, "name", "x", true}, {"b", "new1", "new2"}},
        BatchCase{"byColumnNoValue",
                  {true, false, "name", std::nullopt, true},
                  {"a", "b", "c", "new1", "new2"}},
        BatchCase{
            "byColumnIsFalse", {false, false, "name", "x", true}, {"a", "b", "c", "new1", "new2"}},
        BatchCase{"allWinsOverColumn", {true, true, "name", "y", true}, {"new1", "new2"}},
        BatchCase{"unchecked",
                  SaveDatabaseConfiguration::uncheckedForeignKeys,
                  {"a", "b", "c", "new1", "new2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabasableTest, EmptyBatchTouchesNothingAndSucceeds) {
    Databasable<MorlaneIcon>::save(db(), dbIcon("a"));
    std::optional<SaveResult> result;
    // With nothing to save, the configuration is not acted on: "a" survives even deleteAllFirst.
    // Clearing a table therefore takes deleteAll(), not an empty batch.
    Databasable<MorlaneIcon>::saveAll(db(), std::vector<MorlaneIcon>{},
                                      SaveDatabaseConfiguration::deleteAllFirst,
                                      [&](const SaveResult& r) { result = r; });
    ASSERT_TRUE(result && succeeded(*result));
    EXPECT_EQ(count("morlaneIcon"), 1);
}

TEST_F(DatabasableTest, AFailingRecordRollsBackTheWholeBatchAndItsDeletion) {
    insertConversation("C1");
    Databasable<ChatMessage>::saveAll(db(), std::vector{dbMessage("old1"), dbMessage("old2")},
                                      SaveDatabaseConfiguration::standard);
    // In each round "n3" fails on its missing conversation after "n1" and "n2" went in. The second
    // and third configurations have by then also deleted "old1" and "old2", the third because both
    // belong to C1. Finding exactly the two old rows again shows that deletion and inserts share
    // one transaction.
    for (const auto& configuration :
         {SaveDatabaseConfiguration::standard, SaveDatabaseConfiguration::deleteAllFirst,
          SaveDatabaseConfiguration{true, false, "conversationId", "C1", true}}) {
        std::optional<SaveResult> result;
        const auto out = capturedConsole([&] {
            Databasable<ChatMessage>::saveAll(
                db(),
                std::vector{dbMessage("n1"), dbMessage("n2"), dbMessage("n3", "missing"),
                            dbMessage("n4")},
                configuration, [&](const SaveResult& r) { result = r; });
        });
        ASSERT_TRUE(result);
        EXPECT_FALSE(succeeded(*result));
        // This prefix marks a failed insert; a failed deletion logs "删除所有异常:", so the log tells
        // which half of the batch went wrong.
        EXPECT_THAT(out, StartsWith("插入异常:"));
        EXPECT_EQ(texts("chatMessage", "id"), (Names{"old1", "old2"}));
    }
}

TEST_F(DatabasableTest, AFailedDeletionIsAFailureAndSavesNothing) {
    std::optional<SaveResult> result;
    const auto out = capturedConsole([&] {
        // The icon itself could be saved. Only the deletion before it fails, and the batch must
        // stop there instead of adding rows to a table that was not cleared.
        Databasable<MorlaneIcon>::saveAll(db(), std::vector{dbIcon("a")},
                                          {true, false, "no_such_column", "x", true},
                                          [&](const SaveResult& r) { result = r; });
    });
    ASSERT_TRUE(result);
    EXPECT_FALSE(succeeded(*result));
    EXPECT_THAT(out, StartsWith("删除所有异常:"));
    EXPECT_THAT(out, HasSubstr("no_such_column"));
    EXPECT_EQ(count("morlaneIcon"), 0);
}

TEST_F(DatabasableTest, UncheckedBatchSavesOrphansAndLeavesEnforcementOn) {
    std::optional<SaveResult> result;
    Databasable<ChatMessageFile>::saveAll(db(), std::vector{dbFile("F1", "nobody")},
                                          SaveDatabaseConfiguration::uncheckedForeignKeys,
                                          [&](const SaveResult& r) { result = r; });
    ASSERT_TRUE(result && succeeded(*result));
    EXPECT_EQ(count("chatMessageFile"), 1);
    auto enforcement = [&] {
        // SQLite keeps foreign_keys per connection, so the writer itself must be asked; a reader's
        // answer would say nothing about the batch just saved.
        return db().dbWriter().barrierWrite([](Connection& c) {
            auto s = c.prepare("PRAGMA foreign_keys");
            s.step();
            return std::get<std::int64_t>(s.column(0));
        });
    };
    EXPECT_EQ(enforcement(), 1);
    // Also after a failing batch.
    const auto out = capturedConsole([&] {
        // F2 is an orphan and passes while enforcement is off; F3 fails anyway because of its url.
        // F2 is rolled back with it, which leaves only F1 from the first batch.
        Databasable<ChatMessageFile>::saveAll(
            db(),
            std::vector{dbFile("F2", "nobody"),
                        ChatMessageFile{.id = "F3", .url = "bad url", .messageId = "x"}},
            SaveDatabaseConfiguration::uncheckedForeignKeys);
    });
    EXPECT_EQ(enforcement(), 1);
    EXPECT_EQ(count("chatMessageFile"), 1);
    // And the checked save still refuses orphans afterwards.
    EXPECT_FALSE(succeeded(Databasable<ChatMessageFile>::save(db(), dbFile("F4", "nobody"))));
}

TEST_F(DatabasableTest, WriteWithoutForeignKeysRestoresEnforcementWhenTheWorkFails) {
    // The insert has no parent row and gets through only because enforcement is off, so the
    // exception comes after a real change that has to be undone.
    EXPECT_THROW(db().writeWithoutForeignKeys([](Connection& c) {
        c.execute("INSERT INTO chatMessageFile VALUES ('F', NULL, NULL, 'none', 'file', 'orphan')");
        throw DatabaseError("work failed");
    }),
                 DatabaseError);
    EXPECT_EQ(count("chatMessageFile"), 0);
    // The same kind of orphan is now refused, which shows that enforcement came back although the
    // work threw.
    EXPECT_THROW(exec("INSERT INTO chatMessageFile VALUES ('F', NULL, NULL, 'none', 'file', 'o')"),
                 DatabaseError);
}

TEST_F(DatabasableTest, FetchAllOrdersByAColumnOrFailsEmpty) {
    // Saved as b, c, a with dates of 2, 3 and 1 seconds, so neither insertion order nor its
    // reverse could pass for sorting by date.
    Databasable<MorlaneIcon>::saveAll(
        db(), std::vector{dbIcon("b", "n", 2000), dbIcon("c", "n", 3000), dbIcon("a", "n", 1000)},
        SaveDatabaseConfiguration::standard);
    auto ids = [](const std::vector<MorlaneIcon>& icons) {
        Names out;
        for (const auto& i : icons) out.push_back(i.id);
        return out;
    };
    EXPECT_EQ(ids(Databasable<MorlaneIcon>::fetchAll(db(), OrderTerm{"created", true})),
              (Names{"a", "b", "c"}));
    // The column is written "CREATED" here: names match without regard to case, as in SQLite.
    EXPECT_EQ(ids(Databasable<MorlaneIcon>::fetchAll(db(), OrderTerm{"CREATED", false})),
              (Names{"c", "b", "a"}));
    const auto out = capturedConsole([&] {
        // A column name cannot be bound like a value, so text that is no column must make the
        // fetch fail. The three icons counted afterwards show that the second statement never ran.
        EXPECT_TRUE(Databasable<MorlaneIcon>::fetchAll(
                        db(), OrderTerm{"created; DROP TABLE morlaneIcon", true})
                        .empty());
    });
    EXPECT_THAT(out, StartsWith("读取异常:"));
    EXPECT_EQ(count("morlaneIcon"), 3);
}

TEST_F(DatabasableTest, FetchAllOfAMissingTableIsEmptyAndLogged) {
    // A read error comes back as an empty list, just as an empty table does; the console line is
    // the only way to tell them apart here.
    exec("DROP TABLE morlaneIcon");
    const auto out =
        capturedConsole([&] { EXPECT_TRUE(Databasable<MorlaneIcon>::fetchAll(db()).empty()); });
    EXPECT_THAT(out, StartsWith("读取异常:"));
    EXPECT_THAT(out, HasSubstr("morlaneIcon"));
}

TEST_F(DatabasableTest, DeleteWhereMatchesTheValueAndRejectsUnknownColumns) {
    Databasable<MorlaneIcon>::saveAll(
        db(), std::vector{dbIcon("a", "x"), dbIcon("b", "y"), dbIcon("c", "x")},
        SaveDatabaseConfiguration::standard);
    EXPECT_TRUE(succeeded(Databasable<MorlaneIcon>::deleteAll(db(), "name", "x")));
    EXPECT_EQ(texts("morlaneIcon", "id"), Names{"b"});
    // A value is bound, never read as SQL.
    EXPECT_TRUE(succeeded(Databasable<MorlaneIcon>::deleteAll(db(), "name", "x' OR '1'='1")));
    EXPECT_EQ(count("morlaneIcon"), 1);
    const auto out = capturedConsole([&] {
        // Pasted into the statement, this text would match each row and empty the table. As a
        // column name it is unknown, so the delete fails and "b" stays.
        EXPECT_FALSE(succeeded(Databasable<MorlaneIcon>::deleteAll(db(), "name = name OR 1", "")));
    });
    EXPECT_THAT(out, StartsWith("删除所有异常:"));
    EXPECT_EQ(count("morlaneIcon"), 1);
}

TEST_F(DatabasableTest, FetchRecordsComparesTextWithTheColumnsOwnType) {
    auto stored = dbIcon("a");
    auto local = dbIcon("b");
    local.isInCloud = false;
    Databasable<MorlaneIcon>::saveAll(db(), std::vector{stored, local},
                                      SaveDatabaseConfiguration::standard);
    // The flag is stored as a number while the value arrives as text. Compared against the column
    // itself, SQLite converts "0" to 0 and finds "b"; without the column's type a number never
    // equals a text and nothing would match.
    const auto found = Databasable<MorlaneIcon>::fetchRecords(db(), "isInCloud", "0");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "b");
    EXPECT_TRUE(Databasable<MorlaneIcon>::fetchRecords(db(), "id", "zzz").empty());
}

TEST_F(DatabasableTest, ADeleteCascadesFromConversationToMessagesToFiles) {
    insertConversation("C1");
    insertConversation("C2");
    // M1 and M2 belong to C1 and M3 to C2, each with one file called FM1, FM2 or FM3. Deleting C1
    // must reach two levels down and still spare M3 and FM3.
    for (const auto& [m, c] : {std::pair{"M1", "C1"}, {"M2", "C1"}, {"M3", "C2"}}) {
        auto msg = dbMessage(m, c);
        msg.files = {std::make_shared<ChatMessageFile>(dbFile(std::string("F") + m, m))};
        ASSERT_TRUE(succeeded(msg.saveWithFiles(db())));
    }
    exec("DELETE FROM chatConversation WHERE id = 'C1'");
    EXPECT_EQ(texts("chatMessage", "id"), Names{"M3"});
    EXPECT_EQ(texts("chatMessageFile", "id"), Names{"FM3"});
    // Deleting the assistant takes its conversations along.
    exec("DELETE FROM chatAssistant");
    EXPECT_EQ(count("chatConversation"), 0);
    EXPECT_EQ(count("chatMessageFile"), 0);
}

TEST_F(DatabasableTest, AnIconAnAssistantNamesCannotBeDeleted) {
    // This helper also stores the icon I1 and an assistant that uses it. That reference blocks the
    // deletion, unlike the links from conversations to messages, which pass it on.
    insertConversation("C1");
    const auto out = capturedConsole(
        [&] { EXPECT_FALSE(succeeded(Databasable<MorlaneIcon>::deleteAll(db(), "id", "I1"))); });
    EXPECT_THAT(out, HasSubstr("FOREIGN KEY"));
    EXPECT_EQ(count("morlaneIcon"), 1);
}

TEST_F(DatabasableTest, AFailingWriteIsRolledBack) {
    // The insert has succeeded when the exception is thrown. write() must undo it and still let
    // the exception reach the caller.
    EXPECT_THROW(db().dbWriter().write([](Connection& c) {
        c.execute(
            "INSERT INTO morlaneIcon VALUES ('a', 'n', 'https://x', '2024-01-01 00:00:00.000', 1)");
        throw DatabaseError("later step failed");
    }),
                 DatabaseError);
    EXPECT_EQ(count("morlaneIcon"), 0);
    // The writer is usable again.
    EXPECT_TRUE(succeeded(Databasable<MorlaneIcon>::save(db(), dbIcon("b"))));
}

TEST_F(DatabasableTest, AReaderReadsTheLastCommitWhileTheWriterWrites) {
    Databasable<MorlaneIcon>::save(db(), dbIcon("committed"));
    // The transaction stays open until this function returns, so the fetch on the other thread
    // runs while "uncommitted" is written but not committed.
    db().dbWriter().write([&](Connection& c) {
        upsertRecord(c, dbIcon("uncommitted"));
        // Another thread reads while this transaction is open; without WAL it
        // would wait for the lock and fail after the busy time-out.
        auto seen = std::async(std::launch::async, [&] {
            Names ids;
            for (const auto& i : Databasable<MorlaneIcon>::fetchAll(db())) ids.push_back(i.id);
            return ids;
        });
        // The limit turns a blocked reader into a failure instead of a hang. On failure ASSERT
        // leaves only this function, and the future's destructor still waits for the reader
        // thread.
        ASSERT_EQ(seen.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "the reader waited for the writer";
        EXPECT_EQ(seen.get(), Names{"committed"});
    });
    EXPECT_EQ(count("morlaneIcon"), 2);
}

TEST_F(DatabasableTest, ConcurrentWritersAreSerialised) {
    // Called once up front, so that whatever db() prepares is done before the threads share it.
    db();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            // Four threads save 25 icons each, with ids from "0-0" to "3-24". A save reports its
            // failure without throwing, so the count of 100 is what reveals a lost write.
            for (int i = 0; i < 25; ++i)
                Databasable<MorlaneIcon>::save(db(),
                                               dbIcon(std::to_string(t) + "-" + std::to_string(i)));
        });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(count("morlaneIcon"), 100);
}

TEST_F(DatabasableTest, CloudTokensAreKeyedByZoneName) {
    // cloudToken's key is "zoneName", not "id".
    CloudTokenItem token{.zoneName = "zone",
                         .tokenData = Bytes{1, 2, 0, 255},
                         .createdAt = dateFromMilliseconds(42)};
    ASSERT_TRUE(succeeded(Databasable<CloudTokenItem>::save(db(), token)));
    // The second save has the same zone and must update the row, setting its token to NULL; the
    // third has a new zone and adds a row. That makes two rows, and "other" sorts before "zone".
    token.tokenData.reset();
    ASSERT_TRUE(succeeded(Databasable<CloudTokenItem>::save(db(), token)));
    token.zoneName = "other";
    token.tokenData = Bytes{9};
    ASSERT_TRUE(succeeded(Databasable<CloudTokenItem>::save(db(), token)));
    const auto stored = Databasable<CloudTokenItem>::fetchAll(db(), OrderTerm{"zoneName", true});
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], token);
    EXPECT_EQ(stored[1], (CloudTokenItem{"zone", std::nullopt, dateFromMilliseconds(42)}));
}

}  // namespace
}  // namespace morlane::test
