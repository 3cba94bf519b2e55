/*
 * Saves records through Databasable into a temporary database and reads them back, to pin down
 * which fields survive, how they look as stored text and what happens to rows that do not decode.
 * Message files are a separate step: a fetched message has an empty list until loadFiles fills it.
 * Failures reach the tests as values, not exceptions: save returns a result that succeeded()
 * judges, and a fetch comes back empty. The reason is printed to the console, so the failure tests
 * capture standard output and search it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/ChatAssistantFile.h"
#include "store/ChatMessage.h"
#include "store/ChatMessageFile.h"
#include "store/CloudTokenItem.h"
#include "store/Databasable.h"
#include "store/MorlaneIcon.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/CapturedConsole.h"

namespace morlane::test {
namespace {

using ::testing::HasSubstr;

// Starts each test with icon I1, assistant A1 and conversation C1 stored but no messages or files,
// so a test may count rows of those tables from zero.
class RecordRoundTripTest : public StoreFixture {
protected:
    // Messages name C1 as their conversation, and inserting it also creates the assistant A1 that
    // the assistant file tests rely on.
    void SetUp() override { insertConversation("C1"); }
};

// The icon is I2 because SetUp has already taken I1.
TEST_F(RecordRoundTripTest, Icon) {
    const MorlaneIcon icon{.id = "I2",
                           .name = "Star",
                           .url = "https://icons.example/star.png",
                           .created = dateFromMilliseconds(1700000000123),
                           .isInCloud = false};
    ASSERT_TRUE(succeeded(Databasable<MorlaneIcon>::save(db(), icon)));
    // Fetches by column and value, so I1 from SetUp stays out of the result.
    const auto stored = Databasable<MorlaneIcon>::fetchRecords(db(), "id", "I2");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, icon.id);
    EXPECT_EQ(stored[0].name, icon.name);
    EXPECT_EQ(stored[0].url, icon.url);
    EXPECT_EQ(stored[0].created, icon.created);
    EXPECT_EQ(stored[0].isInCloud, icon.isInCloud);
    // Checks the stored text itself, not just the decoded date: 1700000000 seconds is 22:13:20 UTC
    // on that day and the remaining 123 ms become the fraction. The WHERE clause can ride along in
    // the table name because texts() puts its ORDER BY after it.
    EXPECT_EQ(texts("morlaneIcon WHERE id = 'I2'", "created"),
              std::vector<std::string>{"2023-11-14 22:13:20.123"});
}

// Goes through saveWithFiles and then reads in two steps, first the bare message and then its
// files.
TEST_F(RecordRoundTripTest, MessageWithFiles) {
    // The message id and the row id differ here, so a mix-up of the two columns would show. The
    // first file has every optional value set and the second has none, which covers both ends.
    auto message = std::make_shared<ChatMessage>(
        "M1", "msg_thread_1", "C1", Chat::Role::assistant, "**answer**",
        dateFromMilliseconds(1700000000500), 42, 15,
        ChatMessage::FileList{std::make_shared<ChatMessageFile>(ChatMessageFile::make(
                                  "F1", "M1", ChatFileType::image, "file:///tmp/a%20b.png",
                                  "Picture", ChatFileMode::remove, Bytes{1, 2, 3})),
                              std::make_shared<ChatMessageFile>(ChatMessageFile::make(
                                  "F2", "M1", ChatFileType::file, std::nullopt, std::nullopt,
                                  ChatFileMode::download))},
        false);
    // These fields are set to values other than zero or false, so a column that got lost on the
    // way would not pass by chance.
    message->markdownH = 120.5;
    message->isLoaded = true;
    message->isInCloud = true;
    // Set only to prove below that it does not come back.
    message->runId = "run_1";
    ASSERT_TRUE(succeeded(message->saveWithFiles(db())));

    auto stored = Databasable<ChatMessage>::fetchAll(db());
    ASSERT_EQ(stored.size(), 1u);
    const auto& m = stored[0];
    EXPECT_TRUE(m.files.empty()) << "files come only with the association";
    EXPECT_EQ(m.id, "M1");
    EXPECT_EQ(m.messageId, "msg_thread_1");
    EXPECT_EQ(m.conversationId, "C1");
    EXPECT_EQ(m.role, Chat::Role::assistant);
    EXPECT_EQ(m.content, "**answer**");
    EXPECT_EQ(m.createdAt, dateFromMilliseconds(1700000000500));
    EXPECT_EQ(m.markdownH, 120.5);
    EXPECT_TRUE(m.isLoaded);
    EXPECT_EQ(m.token, 42);
    EXPECT_EQ(m.fontSize, 15);
    EXPECT_TRUE(m.isInCloud);
    EXPECT_FALSE(m.runId) << "never stored";
    EXPECT_FALSE(m.isPlaceholder);

    // loadFiles fills the messages it is given in place, so it gets a copy of the fetched one
    // behind a shared pointer.
    auto loaded = std::vector{std::make_shared<ChatMessage>(m)};
    db().dbWriter().read([&](Connection& c) { ChatMessage::loadFiles(c, loaded); });
    ASSERT_EQ(loaded[0]->files.size(), 2u);
    const auto& image = *loaded[0]->files[0];
    EXPECT_EQ(image.id, "F1");
    EXPECT_EQ(image.type, ChatFileType::image);
    // The escaped space must come back as %20, neither decoded nor escaped a second time.
    EXPECT_EQ(image.url, "file:///tmp/a%20b.png");
    EXPECT_EQ(image.messageId, "M1");
    EXPECT_EQ(image.name, "Picture");
    EXPECT_EQ(image.mode, ChatFileMode::remove);
    EXPECT_FALSE(image.thumbnailImage) << "thumbnails stay in memory";
    const auto& other = *loaded[0]->files[1];
    EXPECT_EQ(other.id, "F2");
    EXPECT_EQ(other.type, ChatFileType::file);
    // Missing values come back as missing, not as empty texts.
    EXPECT_FALSE(other.url);
    EXPECT_FALSE(other.name);
    EXPECT_EQ(other.mode, ChatFileMode::download);
}

// Checks that loadFiles hands each file to the right message when the ids need several queries,
// and that a message's files keep the order in which they were first inserted.
TEST_F(RecordRoundTripTest, FilesLoadInBulkInInsertionOrderPerMessage) {
    insertConversation("C2");
    std::vector<std::shared_ptr<ChatMessage>> messages;
    for (int i = 0; i < 600; ++i) {  // more ids than one query binds
        // Odd numbers go to C1 and even ones to C2, so one call to loadFiles covers messages of
        // both conversations.
        auto m = std::make_shared<ChatMessage>(std::string("M").append(std::to_string(i)),
                                               std::nullopt, i % 2 ? "C1" : "C2", Chat::Role::user,
                                               "t", Date{}, 0, 13, ChatMessage::FileList{}, false);
        messages.push_back(m);
    }
    Databasable<ChatMessage>::saveAll(db(), messages, SaveDatabaseConfiguration::standard);
    std::vector<ChatMessageFile> files;
    // The file ids count up while the messages jump about: F0 goes to M599, F1 to M3, F2 to M0, F3
    // to M3 and F4 to M599. A result sorted by message or merely lined up by position would
    // therefore be wrong.
    for (int i : {599, 3, 0, 3, 599}) {
        files.push_back(ChatMessageFile::make(std::string("F").append(std::to_string(files.size())),
                                              std::string("M").append(std::to_string(i)),
                                              ChatFileType::file, std::nullopt, std::nullopt,
                                              ChatFileMode::none));
    }
    ASSERT_TRUE(succeeded(
        Databasable<ChatMessageFile>::saveAll(db(), files, SaveDatabaseConfiguration::standard)));
    // An update does not move a file to the end.
    Databasable<ChatMessageFile>::save(db(), files[0]);
    // All 600 messages go in at once, including the many without files.
    db().dbWriter().read([&](Connection& c) { ChatMessage::loadFiles(c, messages); });
    auto ids = [](const ChatMessage& m) {
        std::vector<std::string> out;
        for (const auto& f : m.files) out.push_back(f->id);
        return out;
    };
    // F0 was saved again after F4 went in. If that save had replaced the row instead of updating
    // it, F0 would have a new rowid and come last.
    EXPECT_EQ(ids(*messages[599]), (std::vector<std::string>{"F0", "F4"}));
    EXPECT_EQ(ids(*messages[3]), (std::vector<std::string>{"F1", "F3"}));
    EXPECT_EQ(ids(*messages[0]), (std::vector<std::string>{"F2"}));
    // A message without files is left with an empty list.
    EXPECT_TRUE(messages[1]->files.empty());
}

TEST_F(RecordRoundTripTest, AssistantFile) {
    // The last argument is the isInCloud flag, checked below, and the bytes are a thumbnail that
    // must not come back.
    const auto file = ChatAssistantFile::make("AF1", "A1", ChatFileType::image, "file:///x/y.png",
                                              std::nullopt, ChatFileMode::download, Bytes{7}, true);
    ASSERT_TRUE(succeeded(Databasable<ChatAssistantFile>::save(db(), file)));
    // The counterpart with no URL, no name and no thumbnail, and not in the cloud.
    auto bare = ChatAssistantFile::make("AF2", "A1", ChatFileType::file, std::nullopt, std::nullopt,
                                        ChatFileMode::none, std::nullopt, false);
    ASSERT_TRUE(succeeded(Databasable<ChatAssistantFile>::save(db(), bare)));
    const auto stored = Databasable<ChatAssistantFile>::fetchRecords(db(), "assistantId", "A1");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].id, "AF1");
    EXPECT_EQ(stored[0].type, ChatFileType::image);
    EXPECT_EQ(stored[0].url, "file:///x/y.png");
    EXPECT_EQ(stored[0].assistantId, "A1");
    // No name was given, yet one comes back: the last part of the URL stands in for it. AF2 has no
    // URL to take a name from, so its name stays empty.
    EXPECT_EQ(stored[0].name, "y.png");
    EXPECT_EQ(stored[0].mode, ChatFileMode::download);
    EXPECT_TRUE(stored[0].isInCloud);
    EXPECT_FALSE(stored[0].thumbnailImage);
    EXPECT_FALSE(stored[1].url);
    EXPECT_FALSE(stored[1].name);
    // The filter value is passed as text and still has to match the stored false flag, which only
    // AF2 has.
    const auto local = Databasable<ChatAssistantFile>::fetchRecords(db(), "isInCloud", "0");
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].id, "AF2");
}

// Covers both directions of the link to the assistant: a file cannot be stored without one, and it
// does not outlive it.
TEST_F(RecordRoundTripTest, AssistantFileNeedsItsAssistant) {
    const auto orphan =
        ChatAssistantFile::make("AF", "nobody", ChatFileType::file, std::nullopt, std::nullopt,
                                ChatFileMode::none, std::nullopt, false);
    // The failed save prints its reason, so the check on the result runs inside the capture and
    // the text is examined afterwards.
    const auto out = capturedConsole(
        [&] { EXPECT_FALSE(succeeded(Databasable<ChatAssistantFile>::save(db(), orphan))); });
    EXPECT_THAT(out, HasSubstr("FOREIGN KEY"));
    // Deleting the assistant removes its files.
    Databasable<ChatAssistantFile>::save(
        db(), ChatAssistantFile::make("AF", "A1", ChatFileType::file, std::nullopt, std::nullopt,
                                      ChatFileMode::none, std::nullopt, false));
    // Only the assistant is deleted by hand; the file row has to go by itself through the foreign
    // key.
    exec("DELETE FROM chatAssistant WHERE id = 'A1'");
    EXPECT_EQ(count("chatAssistantFile"), 0);
}

// Rows written by hand, as other releases or a damaged file may hold them.
struct BadRow {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique.
    const char* name;
    // May hold several statements separated by semicolons; the cases below use two, one for each
    // table.
    const char* insert;
    // Text that the console output must contain, naming the column and what is wrong with it.
    const char* problem;
};

// Inherits SetUp as well, so the rows below can refer to C1.
class RecordDecodingTest : public RecordRoundTripTest,
                           public ::testing::WithParamInterface<BadRow> {};

// One bad row makes the whole fetch come back empty, even though a good row sits beside it in the
// table. Returning just the good rows would fail this test.
TEST_P(RecordDecodingTest, ARowThatDoesNotDecodeFailsTheWholeFetch) {
    // The good message, which would be fetched if the bad row were merely skipped. The files below
    // also hang on it.
    exec(
        "INSERT INTO chatMessage (id, role, content, createdAt, markdownH, isLoaded, token, "
        "conversationId, isInCloud) VALUES ('ok', 'user', 'c', '2024-01-01 00:00:00.000', 0, 0, 0, "
        "'C1', 0)");
    exec("INSERT INTO chatMessageFile VALUES ('okf', NULL, NULL, 'none', 'file', 'ok')");
    exec(GetParam().insert);
    // Both fetches share one capture, so the expected problem may come from either table.
    const auto out = capturedConsole([&] {
        EXPECT_TRUE(Databasable<ChatMessage>::fetchAll(db()).empty());
        EXPECT_TRUE(Databasable<ChatMessageFile>::fetchAll(db()).empty());
    });
    EXPECT_THAT(out, HasSubstr("读取异常:"));
    EXPECT_THAT(out, HasSubstr(GetParam().problem));
}

// Each case spoils one row in both tables, since both fetches must come back empty, but names only
// one of the two problems. In capitalisedMode, for example, the message fails on its date while
// the expected text is about the file's mode, whose spelling has to match exactly, capitals
// included.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecordDecodingTest,
    ::testing::Values(
        BadRow{"unknownRole",
               "INSERT INTO chatMessage (id, role, content, createdAt, markdownH, isLoaded, token, "
               "conversationId, isInCloud) VALUES ('m', 'robot', 'c', '2024-01-01 00:00:00.000', "
               "0, 0, 0, 'C1', 0);"
               "INSERT INTO chatMessageFile VALUES ('f', NULL, NULL, 'Download', 'file', 'ok')",
               "\"role\": not one of the known values"},
        BadRow{
            "capitalisedMode",
            "INSERT INTO chatMessage (id, role, content, createdAt, markdownH, isLoaded, token, "
            "conversationId, isInCloud) VALUES ('m', 'user', 'c', 'yesterday', 0, 0, 0, 'C1', 0);"
            "INSERT INTO chatMessageFile VALUES ('f', NULL, NULL, 'Download', 'file', 'ok')",
            "\"mode\": not one of the known values"},
        BadRow{
            "badDateAndBadUrl",
            "INSERT INTO chatMessage (id, role, content, createdAt, markdownH, isLoaded, token, "
            "conversationId, isInCloud) VALUES ('m', 'user', 'c', 'yesterday', 0, 0, 0, 'C1', 0);"
            "INSERT INTO chatMessageFile VALUES ('f', 'not a url', NULL, 'none', 'file', 'ok')",
            "\"createdAt\": not a date"},
        BadRow{"textTokenAndBadUrl",
               "INSERT INTO chatMessage (id, role, content, createdAt, markdownH, isLoaded, token, "
               "conversationId, isInCloud) VALUES ('m', 'user', 'c', '2024-01-01 00:00:00.000', 0, "
               "0, 'many', 'C1', 0);"
               "INSERT INTO chatMessageFile VALUES ('f', 'not a url', NULL, 'none', 'file', 'ok')",
               "\"url\": not a URL"}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads a row from an old file and saves it into a current one, where the id that stood in for the
// missing messageId has to be stored for good.
TEST_F(RecordRoundTripTest, AnOldRowWithoutMessageIdTakesItsOwnId) {
    // The old file's message table has no "messageId" column.
    auto old = AppDatabase::open(temp_ / "old.sqlite", SqliteFileVersion::v1);
    // This is a separate file without the rows from SetUp, so the prompt and the conversation go
    // in first as parents of the message. Calling the conversation C1 matters later, because the
    // current file has one of the same name.
    old->dbWriter().write([](Connection& c) {
        c.execute(
            "INSERT INTO chatPrompt VALUES ('P', 'n', 'p', 'file:///i.png', 0, 1, '2024-01-01 "
            "00:00:00.000', NULL)");
        c.execute("INSERT INTO chatConversation VALUES ('C1', '2024-01-01 00:00:00.000', 'P', 0)");
        c.execute(
            "INSERT INTO chatMessage (id, role, content, createdAt, markdownH, isLoaded, token, "
            "conversationId, isInCloud) VALUES ('OLD', 'user', 'c', '2024-01-01 00:00:00.000', "
            "1.5, 1, 2, 'C1', 0)");
    });
    const auto messages = Databasable<ChatMessage>::fetchAll(*old);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].messageId, "OLD");
    // The insert names no font size, so 13 has to come from the column's default or the decoding.
    EXPECT_EQ(messages[0].fontSize, 13);
    // Works because C1 exists in the current file too; another conversation id would have no
    // parent there.
    ASSERT_TRUE(succeeded(Databasable<ChatMessage>::save(db(), messages[0])));
    EXPECT_EQ(texts("chatMessage", "messageId"), std::vector<std::string>{"OLD"});
}

}  // namespace
}  // namespace morlane::test
