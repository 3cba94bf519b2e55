/*
 * Checks a message first as a value in memory, then as rows in the database. The value tests cover
 * constructor defaults, equality and hashing, the attachment type and the cached date text. The
 * saving tests call saveWithFiles and compare three things: the result it reports, the console
 * text and the number of rows left in both tables. Together they fix the rule that a message and
 * its files are stored as a unit or not at all.
 */
#include "store/ChatMessage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unordered_set>

#include "store/Databasable.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/CapturedConsole.h"

namespace morlane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The height is set afterwards because the constructor takes none and starts it at 0.
ChatMessage make(std::string id, std::string content = "text", double markdownH = 0) {
    ChatMessage m(std::move(id), std::nullopt, "C1", Chat::Role::user, std::move(content),
                  dateFromMilliseconds(1700000000000), 1, 13, {}, false);
    m.markdownH = markdownH;
    return m;
}

// A file carries its own messageId, which must match the message it is saved with. Saving doesn't
// correct it, and a later test relies on that to make a file fail.
std::shared_ptr<ChatMessageFile> attachment(ChatFileType type, std::string id = "F",
                                            std::string messageId = "M1") {
    return std::make_shared<ChatMessageFile>(ChatMessageFile::make(
        std::move(id), std::move(messageId), type, std::nullopt, std::nullopt, ChatFileMode::none));
}

TEST(ChatMessageTest, ConstructorDefaults) {
    // Without a separate message id, messageId falls back to the id, here M1. The second message
    // passes msg_9 and keeps it.
    const ChatMessage own("M1", std::nullopt, "C1", Chat::Role::user, "hi", Date{}, 5, 14, {},
                          true);
    EXPECT_EQ(own.messageId, "M1");
    EXPECT_EQ(own.markdownH, 0);
    EXPECT_FALSE(own.isLoaded);
    EXPECT_FALSE(own.isInCloud);
    EXPECT_FALSE(own.runId);
    EXPECT_TRUE(own.isPlaceholder);
    EXPECT_EQ(own.fontSize, 14);
    const ChatMessage thread("M2", "msg_9", "C1", Chat::Role::assistant, "", Date{}, 0, 13, {},
                             false);
    EXPECT_EQ(thread.messageId, "msg_9");
}

TEST(ChatMessageTest, EqualityAndHashFollowIdContentAndHeight) {
    const auto base = make("M1", "text", 10);
    // Changes fields that equality ignores. Two messages can therefore be equal while their role,
    // token count, conversation or files differ.
    auto otherFields = base;
    otherFields.token = 99;
    otherFields.role = Chat::Role::assistant;
    otherFields.conversationId = "C2";
    otherFields.files = {attachment(ChatFileType::image)};
    // These two heights are 0 and -0.0. They compare equal but have different bits, so a hash
    // taken from the raw bits would break the rule that equal messages hash alike.
    auto negativeZero = make("M1", "text", 0);
    auto positiveZero = make("M1", "text", -0.0);
    struct Case {
        const char* name;
        ChatMessage a, b;
        bool equal;
    } cases[] = {
        {"same", base, base, true},
        {"other fields differ", base, otherFields, true},
        {"content differs", base, make("M1", "other", 10), false},
        {"height differs", base, make("M1", "text", 11), false},
        {"id differs", base, make("M2", "text", 10), false},
        {"signed zero heights", negativeZero, positiveZero, true},
    };
    std::hash<ChatMessage> hash;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Hashes are compared only for equal messages, since unequal ones are allowed to collide.
        if (c.equal) {
            EXPECT_EQ(hash(c.a), hash(c.b));
        }
    }
    // A set keyed on messages finds an equal message with another conversation id.
    std::unordered_set<ChatMessage> set{base};
    EXPECT_TRUE(set.contains(otherFields));
}

// One file among the attachments decides the type, wherever it stands in the list. Images count
// only when there is no file, and an empty list gives no type.
TEST(ChatMessageTest, AttachmentTypePrefersFiles) {
    struct Case {
        std::vector<ChatFileType> types;
        std::optional<ChatFileType> expected;
    } cases[] = {
        {{}, std::nullopt},
        {{ChatFileType::image}, ChatFileType::image},
        {{ChatFileType::image, ChatFileType::image}, ChatFileType::image},
        {{ChatFileType::image, ChatFileType::file}, ChatFileType::file},
        {{ChatFileType::file, ChatFileType::image}, ChatFileType::file},
    };
    for (const auto& c : cases) {
        auto m = make("M1");
        for (auto type : c.types) m.files.push_back(attachment(type));
        EXPECT_EQ(m.attachmentType(), c.expected) << c.types.size();
    }
}

TEST(ChatMessageTest, DateTimeIsComputedOnceAndKept) {
    auto m = make("M1");
    int calls = 0;
    // Counts its calls, so the test can tell a kept text from one formatted again.
    auto format = [&](Date d) {
        ++calls;
        return storedDateText(d);
    };
    EXPECT_EQ(m.dateTime(format), "2023-11-14 22:13:20.000");
    // Moving the date after the first call has no effect, because the text was already kept. Code
    // that changes createdAt can't expect dateTime to follow.
    m.createdAt = dateFromMilliseconds(0);
    EXPECT_EQ(m.dateTime(format), "2023-11-14 22:13:20.000");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(make("M2").dateTime().empty());
}

class SaveWithFilesTest : public StoreFixture {
protected:
    // Message rows need an existing conversation, and make() always names C1.
    void SetUp() override { insertConversation("C1"); }
};

TEST_F(SaveWithFilesTest, WithoutFilesWritesTheMessageRowOnly) {
    // Collects every callback, so a second report for one save would be noticed.
    std::vector<SaveResult> results;
    make("M1").saveWithFiles(db(), [&](const SaveResult& r) { results.push_back(r); });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(succeeded(results[0]));
    EXPECT_EQ(count("chatMessage"), 1);
    EXPECT_EQ(count("chatMessageFile"), 0);
}

TEST_F(SaveWithFilesTest, SavingTwiceKeepsOneRow) {
    auto m = make("M1");
    m.files = {attachment(ChatFileType::image, "F1")};
    m.saveWithFiles(db());
    // The second save has the same ids, so it replaces the stored content and adds no row for the
    // message or its file.
    m.content = "longer text";
    m.isLoaded = true;
    m.saveWithFiles(db());
    EXPECT_EQ(count("chatMessage"), 1);
    EXPECT_EQ(count("chatMessageFile"), 1);
    EXPECT_EQ(texts("chatMessage", "content"), std::vector<std::string>{"longer text"});
}

TEST_F(SaveWithFilesTest, AFailedMessageRowWritesNoFile) {
    auto m = make("M1");
    // No such conversation exists, so the message row itself is refused. The file is valid apart
    // from that, which shows that saving stops before the files.
    m.conversationId = "missing";
    m.files = {attachment(ChatFileType::image, "F1")};
    std::optional<SaveResult> result;
    const auto out =
        capturedConsole([&] { m.saveWithFiles(db(), [&](const SaveResult& r) { result = r; }); });
    ASSERT_TRUE(result);
    EXPECT_FALSE(succeeded(*result));
    EXPECT_THAT(out, StartsWith("数据库save失败:"));
    EXPECT_EQ(count("chatMessage"), 0);
    EXPECT_EQ(count("chatMessageFile"), 0);
}

// The message and F1 could be stored on their own, and only F2 breaks a foreign key. Both tables
// must still end up empty, so the rows written before the failure have to be rolled back.
TEST_F(SaveWithFilesTest, AFailedFileIsReportedAndWritesNeitherTheMessageNorItsFiles) {
    auto m = make("M1");
    // The second file names another message that does not exist.
    m.files = {attachment(ChatFileType::image, "F1"),
               attachment(ChatFileType::file, "F2", "nobody")};
    std::optional<SaveResult> result;
    // Starts as a success, so the failure checked below can only come from the call's return
    // value.
    SaveResult returned = true;
    const auto out = capturedConsole(
        [&] { returned = m.saveWithFiles(db(), [&](const SaveResult& r) { result = r; }); });
    ASSERT_TRUE(result);
    EXPECT_FALSE(succeeded(*result));
    EXPECT_FALSE(succeeded(returned));
    // This prefix differs from the one printed when the message row is refused without a file
    // being tried.
    EXPECT_THAT(out, StartsWith("插入异常:"));
    EXPECT_THAT(out, HasSubstr("FOREIGN KEY"));
    EXPECT_EQ(count("chatMessage"), 0);
    EXPECT_EQ(count("chatMessageFile"), 0);
}

}  // namespace
}  // namespace morlane::test
