/*
 * Walks the stored conversations page by page, newest first, through
 * ChatConversation::fetchHistoryPage. A page carries its rows and a cursor, `last`, taken from its
 * final row; passing that cursor to the next call continues below that row, and passing none
 * starts at the newest. The tests check the order, the end of the walk, ties in creation time and
 * changes made between two calls. The last two look at the indexes behind those reads, and at an
 * older database gaining them on opening.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "store/ChatConversation.h"
#include "store/Databasable.h"
#include "tests/store/StoreFixture.h"

namespace morlane::test {
namespace {

using Names = std::vector<std::string>;

class HistoryPageTest : public StoreFixture {
protected:
    // The assistant names the icon by id, so the icon row is stored first. The conversations in
    // these tests are built from this assistant, and the first test expects both assistant and
    // icon to come back with a page.
    void SetUp() override {
        Databasable<MorlaneIcon>::save(
            db(), MorlaneIcon{.id = "I1", .name = "i", .url = "https://icons.example/i.png"});
        assistant.id = "A1";
        assistant.createdAt = 1;
        assistant.model = "gpt-4";
        assistant.name = "Helper";
        assistant.instructions = "i";
        assistant.tabIconId = "I1";
        Databasable<ChatAssistant>::save(db(), assistant);
    }

    // Conversation "C<n>" created n seconds after a fixed moment, so a higher
    // number is newer.
    void store(const std::vector<int>& numbers) {
        std::vector<std::shared_ptr<ChatConversation>> all;
        for (int n : numbers) {
            auto c = std::make_shared<ChatConversation>(assistant);
            c->id = name(n);
            // One second per number: 6 gives 1'700'000'006'000 ms. Negative numbers are allowed
            // and land before number 0, which the tests use to add an older row.
            c->created = dateFromMilliseconds(1'700'000'000'000 + n * 1000);
            all.push_back(c);
        }
        Databasable<ChatConversation>::saveAll(db(), all, SaveDatabaseConfiguration::standard);
    }

    static std::string name(int n) {
        // Zero-padded so that ids order like their numbers.
        char text[16];
        // 7 becomes "C0007" and -5 becomes "C-005". The minus sign sorts before the digits, so a
        // negative number also has a lower id than 0.
        std::snprintf(text, sizeof text, "C%04d", n);
        return text;
    }

    static Names names(std::initializer_list<int> numbers) {
        Names out;
        for (int n : numbers) out.push_back(name(n));
        return out;
    }

    // Keeps the page's own order, so comparing the result with names() checks the sorting as well
    // as the contents.
    static Names ids(const HistoryPage& page) {
        Names out;
        for (const auto& c : page.conversations) out.push_back(c->id);
        return out;
    }

    ChatAssistant assistant;
};

// Seven rows in pages of three come back as 6 5 4, then 3 2 1, then 0, then nothing. The short
// third page still has a cursor; only the empty page after it has none, and that is how a caller
// learns that the walk is over.
TEST_F(HistoryPageTest, PagesWalkFromTheNewestToTheOldestAndThenComeBackEmpty) {
    std::vector<int> numbers(7);
    for (int i = 0; i < 7; ++i) numbers[i] = i;
    store(numbers);

    const auto first = ChatConversation::fetchHistoryPage(db(), std::nullopt, 3);
    EXPECT_EQ(ids(first), names({6, 5, 4}));
    // Stops the test here when there is no cursor, because the next line dereferences it.
    ASSERT_TRUE(first.last);
    EXPECT_EQ(first.last->id, name(4));
    const auto second = ChatConversation::fetchHistoryPage(db(), first.last, 3);
    EXPECT_EQ(ids(second), names({3, 2, 1}));
    const auto third = ChatConversation::fetchHistoryPage(db(), second.last, 3);
    EXPECT_EQ(ids(third), names({0}));
    const auto past = ChatConversation::fetchHistoryPage(db(), third.last, 3);
    EXPECT_TRUE(past.conversations.empty());
    EXPECT_FALSE(past.last);
    // Everything a page needs comes with it.
    EXPECT_EQ(first.conversations[0]->prompt.name, "Helper");
    ASSERT_TRUE(first.conversations[0]->prompt.tabIcon);
    EXPECT_EQ(first.conversations[0]->prompt.tabIcon->id, "I1");
}

// A limit of zero or below must be answered like an ordinary one when nothing is stored: no rows,
// no cursor and no error.
TEST_F(HistoryPageTest, AnEmptyFileGivesAnEmptyPageWithNoCursor) {
    for (const std::int64_t limit : {100, 1, 0, -1}) {
        SCOPED_TRACE(limit);
        const auto page = ChatConversation::fetchHistoryPage(db(), std::nullopt, limit);
        EXPECT_TRUE(page.conversations.empty());
        EXPECT_FALSE(page.last);
    }
}

// All five rows share one creation time, so the id alone decides the order, descending. They are
// stored in mixed order so that insertion order cannot pass for the right one. Pages of two cut
// through the tie: e d, c b, a, then empty.
TEST_F(HistoryPageTest, EqualCreationTimesAreOrderedByIdAndNeitherRepeatNorSkip) {
    std::vector<std::shared_ptr<ChatConversation>> same;
    for (const char* id : {"b", "e", "a", "d", "c"}) {
        auto c = std::make_shared<ChatConversation>(assistant);
        c->id = id;
        c->created = dateFromMilliseconds(5000);
        same.push_back(c);
    }
    Databasable<ChatConversation>::saveAll(db(), same, SaveDatabaseConfiguration::standard);
    Names seen;
    std::optional<HistoryCursor> after;
    // Four calls are enough here. The bound ends the loop if a cursor ever stops advancing, and
    // the comparison below then fails instead of the test hanging.
    for (int guard = 0; guard < 10; ++guard) {
        const auto page = ChatConversation::fetchHistoryPage(db(), after, 2);
        if (!page.last) break;
        for (const auto& id : ids(page)) seen.push_back(id);
        after = page.last;
    }
    EXPECT_EQ(seen, (Names{"e", "d", "c", "b", "a"}));
}

// Between two pages the user (or another device, through sync) adds and
// deletes conversations. Rows already shown stay put and the next page goes
// on from the last row shown, wherever the changes fell.
TEST_F(HistoryPageTest, ChangesBetweenPagesNeitherSkipNorRepeatARow) {
    struct Case {
        const char* what;
        std::function<void()> change;
        Names secondPage;
    };
    // Each case starts with 9 8 7 shown and the cursor on 7. Counting rows would not do: after 50
    // is added, skipping three rows of 50 9 8 7 6 would show 7 twice. Deleting 7 itself checks
    // that the cursor still marks a place when its row is gone.
    const Case cases[] = {
        {"a newer one added: it waits for the next opening", [this] { store({50}); },
         names({6, 5, 4})},
        {"an older one added: it takes its place further down", [this] { store({-1}); },
         names({6, 5, 4})},
        {"one among the shown deleted",
         [this] { exec("DELETE FROM chatConversation WHERE id = '" + name(8) + "'"); },
         names({6, 5, 4})},
        {"one not yet shown deleted",
         [this] { exec("DELETE FROM chatConversation WHERE id = '" + name(5) + "'"); },
         names({6, 4, 3})},
        {"the last one shown deleted",
         [this] { exec("DELETE FROM chatConversation WHERE id = '" + name(7) + "'"); },
         names({6, 5, 4})},
        {"several added among the shown",
         [this] {
             store({100, 101, 102});
         },
         names({6, 5, 4})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case added or removed, so that every case begins with the same
        // ten rows.
        exec("DELETE FROM chatConversation");
        store({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        const auto first = ChatConversation::fetchHistoryPage(db(), std::nullopt, 3);
        ASSERT_EQ(ids(first), names({9, 8, 7}));
        c.change();
        EXPECT_EQ(ids(ChatConversation::fetchHistoryPage(db(), first.last, 3)), c.secondPage);
    }
}

TEST_F(HistoryPageTest, TheOlderOneAddedBetweenPagesIsReachedAtTheEnd) {
    store({0, 1, 2, 3});
    const auto first = ChatConversation::fetchHistoryPage(db(), std::nullopt, 2);
    store({-5});
    Names rest;
    // The first page showed 3 and 2, so the loop collects 1 0, then -5, and ends at the empty
    // page, whose cursor is unset.
    for (auto after = first.last; after;) {
        const auto page = ChatConversation::fetchHistoryPage(db(), after, 2);
        for (const auto& id : ids(page)) rest.push_back(id);
        after = page.last;
    }
    EXPECT_EQ(rest, names({1, 0, -5}));
}

TEST_F(HistoryPageTest, ThePageReadsWalkIndexesRatherThanWholeTables) {
    const auto plan = [&](const std::string& sql) {
        std::string text;
        // The last column of an EXPLAIN QUERY PLAN row is the readable text of the step; the
        // columns before it are numbers.
        for (const auto& row : query("EXPLAIN QUERY PLAN " + sql))
            text += std::get<std::string>(row.values().back()) + "\n";
        return text;
    };
    // Each statement is paired with the index its plan has to mention. The first compares creation
    // time and id as one pair, in the same order as the sort, so a single index can serve both the
    // starting point and the order.
    const std::pair<std::string, std::string> cases[] = {
        {"SELECT c.* FROM chatConversation c JOIN chatAssistant a ON a.id = c.promptId "
         "WHERE (c.created, c.id) < ('2024', 'x') ORDER BY c.created DESC, c.id DESC LIMIT 100",
         "chatConversation_created_id"},
        {"SELECT * FROM chatMessage WHERE conversationId IN ('a', 'b')",
         "chatMessage_conversationId"},
        {"SELECT * FROM chatMessageFile WHERE messageId IN ('a', 'b')",
         "chatMessageFile_messageId"},
    };
    for (const auto& [sql, index] : cases) {
        SCOPED_TRACE(sql);
        const auto text = plan(sql);
        EXPECT_NE(text.find(index), std::string::npos) << text;
        // This step would mean that SQLite sorts the matching rows itself before LIMIT can cut
        // them, so the cost of one page would grow with the whole history.
        EXPECT_EQ(text.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << text;
    }
}

TEST_F(HistoryPageTest, AFileMadeBeforeTheIndexesGetsThemWhenOpened) {
    // The file as the previous release left it: tables, no history indexes,
    // and the later migration not yet recorded.
    db();
    exec("DROP INDEX chatConversation_created_id");
    exec("DROP INDEX chatMessage_conversationId");
    exec("DROP INDEX chatMessageFile_messageId");
    exec("DELETE FROM schema_migrations WHERE identifier = '1.2.0'");
    store({1, 2});
    // The old handle is let go before the database is opened again. Opening applies the migrations
    // that are not recorded, here 1.2.0, which has to bring the three indexes back while rows
    // already exist.
    db_.reset();
    db_ = AppDatabase::makeDatabase(SqliteFileVersion::v3);
    // SQLite's automatic indexes for keys are left out. The names sort by byte value, so
    // "chatMessageFile" comes before "chatMessage_": a capital F is lower than an underscore.
    Names indexes;
    for (const auto& row :
         query("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE "
               "'sqlite_autoindex%' ORDER BY name"))
        indexes.push_back(std::get<std::string>(row.values()[0]));
    EXPECT_EQ(indexes, (Names{"chatConversation_created_id", "chatMessageFile_messageId",
                              "chatMessage_conversationId"}));
    EXPECT_EQ(ids(ChatConversation::fetchHistoryPage(db(), std::nullopt, 5)), names({2, 1}));
}

}  // namespace
}  // namespace morlane::test
