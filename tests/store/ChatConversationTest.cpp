/*
 * Checks how conversations are built, described, saved and read back in pages. The fixture stores
 * two icons and two assistants before each database test, because conversation rows refer to an
 * assistant and assistants refer to an icon. The paging tests then save conversations, messages
 * and a file through Databasable, and read them back with fetchPage, which joins the assistant,
 * its icon, the messages and their files. The last tests damage stored rows with raw SQL to pin
 * down what a page does with missing or undecodable data.
 */
#include "store/ChatConversation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/Databasable.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/CapturedConsole.h"

namespace morlane::test {
namespace {

using ::testing::StartsWith;
using Names = std::vector<std::string>;

// Every field follows from the id, so a test can build the same icon again and compare it with the
// one read from the database.
MorlaneIcon convIcon(const std::string& id) {
    return MorlaneIcon{.id = id,
                       .name = "icon " + id,
                       .url = "https://icons.example/" + id + ".png",
                       .created = dateFromMilliseconds(0),
                       .isInCloud = true};
}

ChatAssistant convAssistant(const std::string& id, const std::string& tabIconId) {
    ChatAssistant a;
    a.id = id;
    a.createdAt = 1;
    a.model = "gpt-4";
    a.name = "Name " + id;
    a.instructions = "i";
    a.tabIconId = tabIconId;
    return a;
}

// The constructor gives a fresh id and the current time. Both are overwritten here so that sort
// order and expected ids are fixed.
std::shared_ptr<ChatConversation> conversation(const std::string& id, const ChatAssistant& a,
                                               std::int64_t createdMs) {
    auto c = std::make_shared<ChatConversation>(a);
    c->id = id;
    c->created = dateFromMilliseconds(createdMs);
    return c;
}

ChatMessage convMessage(const std::string& id, const std::string& conversationId,
                        std::int64_t createdMs) {
    return ChatMessage(id, std::nullopt, conversationId, Chat::Role::user, "text " + id,
                       dateFromMilliseconds(createdMs), 1, 13, {}, false);
}

class ChatConversationTest : public StoreFixture {
protected:
    void SetUp() override {
        // Icons go in before the assistants that name them by tabIconId.
        Databasable<MorlaneIcon>::saveAll(db(), std::vector{convIcon("I1"), convIcon("I2")},
                                          SaveDatabaseConfiguration::standard);
        Databasable<ChatAssistant>::saveAll(db(), std::vector{first, second},
                                            SaveDatabaseConfiguration::standard);
    }

    // Keeps the page's order, so comparing the result checks sorting as well as content.
    static Names ids(const std::vector<std::shared_ptr<ChatConversation>>& page) {
        Names out;
        for (const auto& c : page) out.push_back(c->id);
        return out;
    }

    ChatAssistant first = convAssistant("A1", "I1");
    ChatAssistant second = convAssistant("A2", "I2");
};

TEST(ChatConversationRecordTest, ANewConversationBelongsToItsAssistant) {
    const auto a = convAssistant("A1", "I1");
    // Taken before the constructor runs, so created can't be earlier. A created rounded down to
    // whole milliseconds could fall before it and fail the check below.
    const auto before = std::chrono::system_clock::now();
    const ChatConversation c(a);
    EXPECT_EQ(c.id.size(), 36u);
    EXPECT_NE(ChatConversation(a).id, c.id);
    EXPECT_EQ(c.prompt.id, "A1");
    EXPECT_EQ(c.promptId, "A1");
    EXPECT_GE(c.created, before);
    EXPECT_TRUE(c.messages.empty());
    EXPECT_FALSE(c.isInCloud);
}

TEST(ChatConversationRecordTest, Description) {
    auto c = ChatConversation(convAssistant("A1", "I1"));
    // The id and time are fixed because the constructor's values differ on each run. In the text,
    // messages appear by id only and the assistant as id and name.
    c.id = "C1";
    c.created = dateFromMilliseconds(0);
    c.messages = {std::make_shared<ChatMessage>(convMessage("M1", "C1", 0))};
    EXPECT_EQ(c.description(),
              "ChatConversation : \n"
              " - id = C1 \n"
              " - _messages = [M1] \n"
              " - prompt = A1 (Name A1) \n"
              " - created = 1970-01-01 00:00:00.000 \n"
              " - promptId = A1 \n"
              " - isInCloud = false \n"
              "\n");
}

TEST_F(ChatConversationTest, SavingWritesOnlyTheConversationRow) {
    auto c = conversation("C1", first, 5);
    // The message is attached in memory only. Saving the conversation must not write it, so
    // messages have to be saved separately.
    c->messages = {std::make_shared<ChatMessage>(convMessage("M1", "C1", 0))};
    Databasable<ChatConversation>::save(db(), *c);
    EXPECT_EQ(count("chatMessage"), 0);
    EXPECT_EQ(query("SELECT id, created, promptId, isInCloud FROM chatConversation")[0].values(),
              (std::vector<DatabaseValue>{"C1", "1970-01-01 00:00:00.005", "A1", std::int64_t{0}}));
}

TEST_F(ChatConversationTest, PagesOfAHundredNewestFirstWithEverythingAttached) {
    std::vector<std::shared_ptr<ChatConversation>> all;
    // Creation times rise with i, so C249 is the newest. Odd numbers get the second assistant and
    // even ones the first: C249 belongs to A2 and C0 to A1.
    for (int i = 0; i < 250; ++i)
        all.push_back(conversation("C" + std::to_string(i), i % 2 ? second : first, 1000 + i));
    Databasable<ChatConversation>::saveAll(db(), all, SaveDatabaseConfiguration::standard);
    // Messages stored out of order: they come back by creation, then id.
    std::vector<ChatMessage> messages;
    // Each conversation gets its latest message first, then two with equal times in reverse id
    // order. Sorting by time alone would leave -a and -b undecided; the id puts -a first.
    for (int i = 0; i < 250; ++i) {
        const auto c = "C" + std::to_string(i);
        messages.push_back(convMessage(c + "-late", c, 3000));
        messages.push_back(convMessage(c + "-b", c, 2000));
        messages.push_back(convMessage(c + "-a", c, 2000));
    }
    Databasable<ChatMessage>::saveAll(db(), messages, SaveDatabaseConfiguration::standard);
    // Saved after the messages, because a file row must name an existing message. Only C249-a gets
    // one, so a file attached to the wrong message would show.
    Databasable<ChatMessageFile>::save(
        db(), ChatMessageFile::make("F1", "C249-a", ChatFileType::image, "file:///tmp/x.png",
                                    std::nullopt, ChatFileMode::none));

    // Page numbers start at 0. With 250 rows and a size of 100, page 0 holds C249 to C150, page 1
    // C149 to C50, page 2 C49 to C0, and page 3 is empty.
    const auto page0 = ChatConversation::fetchPage(db(), 0, 100);
    const auto page1 = ChatConversation::fetchPage(db(), 1, 100);
    const auto page2 = ChatConversation::fetchPage(db(), 2, 100);
    // These sizes are asserted because front() and back() on an empty page would be undefined
    // behaviour.
    ASSERT_EQ(page0.size(), 100u);
    ASSERT_EQ(page1.size(), 100u);
    ASSERT_EQ(page2.size(), 50u);
    EXPECT_TRUE(ChatConversation::fetchPage(db(), 3, 100).empty());
    EXPECT_EQ(page0.front()->id, "C249");
    EXPECT_EQ(page0.back()->id, "C150");
    EXPECT_EQ(page1.front()->id, "C149");
    EXPECT_EQ(page2.back()->id, "C0");

    const auto& newest = *page0.front();
    EXPECT_EQ(newest.promptId, "A2");
    EXPECT_EQ(newest.prompt.name, "Name A2");
    EXPECT_EQ(newest.prompt.tabIcon, convIcon("I2"));
    EXPECT_EQ(page2.back()->prompt.tabIcon, convIcon("I1"));
    ASSERT_EQ(newest.messages.size(), 3u);
    EXPECT_EQ(newest.messages[0]->id, "C249-a");
    EXPECT_EQ(newest.messages[1]->id, "C249-b");
    EXPECT_EQ(newest.messages[2]->id, "C249-late");
    ASSERT_EQ(newest.messages[0]->files.size(), 1u);
    EXPECT_EQ(newest.messages[0]->files[0]->url, "file:///tmp/x.png");
    EXPECT_TRUE(newest.messages[1]->files.empty());
    for (const auto& c : page2) EXPECT_EQ(c->messages.size(), 3u) << c->id;
}

TEST_F(ChatConversationTest, EqualCreationTimesNeitherRepeatNorSkipAcrossPages) {
    std::vector<std::shared_ptr<ChatConversation>> all;
    // All seven share one creation time, so only the id can order them. Without that tie-break,
    // SQLite could order equal rows differently from one query to the next, and a page could
    // repeat or skip a row. Pages of two give C6 C5, C4 C3, C2 C1 and C0.
    for (int i = 0; i < 7; ++i) all.push_back(conversation("C" + std::to_string(i), first, 1000));
    Databasable<ChatConversation>::saveAll(db(), all, SaveDatabaseConfiguration::standard);
    Names seen;
    for (int page = 0; page < 4; ++page)
        for (const auto& id : ids(ChatConversation::fetchPage(db(), page, 2))) seen.push_back(id);
    EXPECT_EQ(seen, (Names{"C6", "C5", "C4", "C3", "C2", "C1", "C0"}));
}

TEST_F(ChatConversationTest, OrphansAreLeftOutAndMissingIconsAreNoIcon) {
    Databasable<ChatConversation>::saveAll(
        db(), std::vector{conversation("C1", first, 1), conversation("C2", second, 2)},
        SaveDatabaseConfiguration::standard);
    // Foreign keys are off because both statements point at rows that don't exist. The orphan is
    // dated 2030, so it would head the page if it were not left out.
    db().writeWithoutForeignKeys([](Connection& c) {
        c.execute(
            "INSERT INTO chatConversation (id, created, promptId) VALUES "
            "('orphan', '2030-01-01 00:00:00.000', 'nobody')");
        c.execute("UPDATE chatAssistant SET tabIconId = 'gone' WHERE id = 'A2'");
    });
    const auto page = ChatConversation::fetchPage(db(), 0, 100);
    EXPECT_EQ(ids(page), (Names{"C2", "C1"}));
    // A missing icon costs the conversation only its icon, while a missing assistant removes the
    // whole conversation.
    EXPECT_FALSE(page[0]->prompt.tabIcon);
    EXPECT_TRUE(page[0]->messages.empty());
}

TEST_F(ChatConversationTest, ARowThatDoesNotDecodeEmptiesThePage) {
    Databasable<ChatConversation>::saveAll(
        db(), std::vector{conversation("C1", first, 1), conversation("C2", second, 2)},
        SaveDatabaseConfiguration::standard);
    // Gives the first case a message row to damage.
    Databasable<ChatMessage>::save(db(), convMessage("M1", "C1", 0));
    // Each pair damages one table that the page reads, then makes it readable again: a message, an
    // assistant, a conversation. The repair need not restore the old value, only one that decodes.
    const std::pair<const char*, const char*> cases[] = {
        {"UPDATE chatMessage SET role = 'robot'", "UPDATE chatMessage SET role = 'user'"},
        {"UPDATE chatAssistant SET api = 9 WHERE id = 'A1'",
         "UPDATE chatAssistant SET api = 1 WHERE id = 'A1'"},
        {"UPDATE chatConversation SET created = 'yesterday' WHERE id = 'C2'",
         "UPDATE chatConversation SET created = '2024-01-01 00:00:00.000' WHERE id = 'C2'"},
    };
    for (const auto& [breakage, repair] : cases) {
        SCOPED_TRACE(breakage);
        exec(breakage);
        std::vector<std::shared_ptr<ChatConversation>> page;
        // The failure is printed and not thrown. One bad row empties the whole page, including the
        // conversation that was intact.
        const auto out = capturedConsole([&] { page = ChatConversation::fetchPage(db(), 0, 100); });
        EXPECT_TRUE(page.empty());
        EXPECT_THAT(out, StartsWith("读取异常:"));
        exec(repair);
        // Shows that the damage alone emptied the page, and that the next case starts from
        // readable rows.
        EXPECT_EQ(ChatConversation::fetchPage(db(), 0, 100).size(), 2u);
    }
}

}  // namespace
}  // namespace morlane::test
