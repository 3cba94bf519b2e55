/*
 * Exercises the tab list and the conversation list together, through the model the fixture starts.
 * Tests open tabs named by letters, act on them through tabs() and replies(), and read both lists
 * back as short strings such as "ABC", so a wrong order or a duplicate shows in one comparison.
 * Closing a tab is the main subject, because it touches the selection, the tabs, the conversations
 * and, after a delay on the hand-driven scheduler, the web views. Observers record what was
 * published at each step, since the order of those changes matters as much as the final state. The
 * closing tests add database rows to check when a conversation's record may go.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"

namespace morlane {
namespace {

using test::EngineFixture;

class TabsTest : public EngineFixture {
protected:
    void SetUp() override { start(); }

    // Tabs named by letters, each showing a conversation of the same name.
    std::vector<PageBarItem> openTabs(const std::string& names) {
        std::vector<PageBarItem> tabs;
        for (char name : names) {
            auto conversation = std::make_shared<ChatConversation>();
            // The prefix is 13 characters long, and conversationIds() cuts it off with substr(13).
            // Change one and the other must follow; an id shorter than 13 characters would make
            // substr throw.
            conversation->id = std::string("conversation-") + name;
            tabs.push_back({.id = std::string(1, name), .conversation = conversation});
            // Adding a tab also selects it, so after openTabs("ABC") the selection is C. A test
            // that needs another starting point has to call selectTab() itself.
            model->tabs()->addTabItem(tabs.back());
            model->replies()->upsertConversation(conversation);
        }
        return tabs;
    }

    std::string tabIds() const {
        std::string ids;
        for (const auto& tab : model->tabs()->tabItems().value()) ids += tab.id;
        return ids;
    }
    std::string conversationIds() const {
        std::string ids;
        for (const auto& c : model->replies()->conversations().value()) ids += c->id.substr(13);
        return ids;
    }
    // The selection can be null, which is read as "-" so that it can't be mistaken for a tab's
    // letter.
    std::string selected() const {
        return model->tabs()->selectTabItem().value() ? model->tabs()->selectTabItem().value()->id
                                                      : "-";
    }
};

TEST_F(TabsTest, AnAddedTabIsAppendedAndSelected) {
    auto tabs = openTabs("AB");
    EXPECT_EQ(tabIds(), "AB");
    EXPECT_EQ(selected(), "B");
    EXPECT_EQ(model->tabs()->selectedConversationID().value(), "conversation-B");
    // No check for a tab already listed.
    model->tabs()->addTabItem(tabs[0]);
    EXPECT_EQ(tabIds(), "ABA");
    EXPECT_EQ(selected(), "A");
}

TEST_F(TabsTest, ClosingATabChoosesTheNextSelectionFirst) {
    struct Case {
        std::string tabs;
        char selected;
        char closed;
        std::string tabsAfter;
        std::string selectedAfter;
        std::string conversationsAfter;
    };
    const std::vector<Case> cases = {
        {"ABC", 'B', 'B', "AC", "C", "AC"},  // the one after it
        {"ABC", 'C', 'C', "AB", "B", "AB"},  // the last: the one before it
        {"ABC", 'A', 'A', "BC", "B", "BC"},
        {"AB", 'A', 'B', "A", "A", "A"},  // another tab: the selection stays
        {"A", 'A', 'A', "A", "A", "A"},   // the last tab is never closed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tabs + " selected " + c.selected + " close " + c.closed);
        // Each row gets a fresh model, so tabs and conversations left by the row before can't leak
        // into its lists.
        model.reset();
        start();
        auto tabs = openTabs(c.tabs);
        // The letter is turned into an index: 'C' - 'A' is 2, the third tab. This holds only while
        // a row names its tabs in sequence from A.
        model->tabs()->selectTab(tabs[static_cast<std::size_t>(c.selected - 'A')]);

        // What an observer of the selection sees at the moment it changes.
        std::vector<std::string> listedAtSelection;
        // The callback reads the tab list while the selection is being published, so each entry
        // shows which tabs were listed at that instant.
        auto watch = model->tabs()->selectTabItem().subscribe([&](const auto&) {
            std::string ids;
            for (const auto& t : model->tabs()->tabItems().value()) ids += t.id;
            listedAtSelection.push_back(ids);
        });
        // Drops whatever subscribing itself may have delivered, so that only changes made by the
        // close are counted.
        listedAtSelection.clear();

        model->tabs()->removeTabItem(tabs[static_cast<std::size_t>(c.closed - 'A')]);
        EXPECT_EQ(tabIds(), c.tabsAfter);
        EXPECT_EQ(selected(), c.selectedAfter);
        EXPECT_EQ(conversationIds(), c.conversationsAfter);
        EXPECT_EQ(model->tabs()->selectedConversationID().value(),
                  "conversation-" + c.selectedAfter);
        // Exactly one entry is expected, holding the full list: for "ABC" closing B that is "ABC",
        // not "AC". Removing the tab first would leave observers with a selection that is no
        // longer listed.
        if (c.tabs.size() > 1) {
            // Selected (or reselected) while the closed tab was still listed.
            EXPECT_EQ(listedAtSelection, std::vector<std::string>{c.tabs});
        } else {
            EXPECT_TRUE(listedAtSelection.empty());
        }
    }
}

// Both lists are checked because the argument may change during the call. Once B is erased from
// "ABC", position 1 holds C, so reading the argument after that point could drop C's conversation
// instead of B's.
TEST_F(TabsTest, ATabHandedOverFromTheListItselfIsClosed) {
    openTabs("ABC");
    // The page bar passes the element of the list it shows, which the close
    // removes from under it.
    model->tabs()->removeTabItem(model->tabs()->tabItems().value()[1]);
    EXPECT_EQ(tabIds(), "AC");
    EXPECT_EQ(conversationIds(), "AC");
    model->tabs()->removeTabItem(model->tabs()->tabItems().value().back());
    EXPECT_EQ(tabIds(), "A");
    EXPECT_EQ(conversationIds(), "A");
}

TEST_F(TabsTest, ClosedViewsAreReclaimedLater) {
    auto tabs = openTabs("AB");
    model->tabs()->removeTabItem(tabs[0]);
    EXPECT_EQ(webViews.releases, 0);
    // The release comes 0.3 s after the close: nothing at 0.29, then one release when the last
    // 0.01 is added.
    scheduler.manual.advance(0.29);
    EXPECT_EQ(webViews.releases, 0);
    scheduler.manual.advance(0.01);
    EXPECT_EQ(webViews.releases, 1);

    // Not for the last tab.
    model->tabs()->removeTabItem(tabs[1]);
    // Closing the only tab left is refused, so even a full second brings no further release.
    scheduler.manual.advance(1);
    EXPECT_EQ(webViews.releases, 1);
}

TEST_F(TabsTest, ClosingATabThatIsNotListedDropsOnlyItsConversation) {
    auto tabs = openTabs("AB");
    auto stray = std::make_shared<ChatConversation>();
    stray->id = "conversation-X";
    model->replies()->upsertConversation(stray);
    // No listed tab has the id X, so the tabs and the selection stay as they are. The conversation
    // is still removed, and the views are still released after 0.3 s.
    model->tabs()->removeTabItem({.id = "X", .conversation = stray});
    EXPECT_EQ(tabIds(), "AB");
    EXPECT_EQ(selected(), "B");
    EXPECT_EQ(conversationIds(), "AB");
    scheduler.manual.advance(0.3);
    EXPECT_EQ(webViews.releases, 1);
}

TEST_F(TabsTest, AConversationShownByAnotherTabStays) {
    auto tabs = openTabs("AB");
    // The twin has its own tab id but shares A's conversation pointer. A close must therefore look
    // for other tabs showing the conversation before it drops it.
    const PageBarItem twin{.id = "C", .conversation = tabs[0].conversation};
    model->tabs()->addTabItem(twin);
    model->tabs()->removeTabItem(tabs[0]);
    EXPECT_EQ(tabIds(), "BC");
    EXPECT_EQ(conversationIds(), "AB");  // the twin still shows A
    // With C closed, only B is listed and no tab shows A's conversation any more, so now it goes.
    model->tabs()->removeTabItem(twin);
    EXPECT_EQ(conversationIds(), "B");
}

TEST_F(TabsTest, UpsertMovesAListedConversationToTheEnd) {
    openTabs("ABC");
    auto replacement = std::make_shared<ChatConversation>();
    // A different object with the same id: the match is made by id, not by pointer.
    replacement->id = "conversation-A";
    std::vector<std::size_t> sizes;
    auto watch = model->replies()->conversations().subscribe(
        [&](const auto& list) { sizes.push_back(list.size()); });
    sizes.clear();
    model->replies()->upsertConversation(replacement);
    // The old entry leaves its place and the new object goes to the end, so "ABC" becomes "BCA".
    // Doing this in two publishes would record the sizes 2 and 3 instead of a single 3.
    EXPECT_EQ(conversationIds(), "BCA");
    EXPECT_EQ(model->replies()->conversations().value().back(), replacement);
    // One change, one publish: no list without the conversation in between.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3}));

    // A new conversation is appended, also in one publish.
    auto fresh = std::make_shared<ChatConversation>();
    fresh->id = "conversation-D";
    sizes.clear();
    model->replies()->upsertConversation(fresh);
    EXPECT_EQ(conversationIds(), "BCAD");
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4}));
}

TEST_F(TabsTest, AnObserverOfTheSelectionThatClosesTheTabToo) {
    // A close delivered twice: the selection observer closes the same tab
    // while the first close is still moving the selection away from it.
    auto tabs = openTabs("ABC");
    model->tabs()->selectTab(tabs[1]);
    bool closedAgain = false;
    auto watch = model->tabs()->selectTabItem().subscribe([&](const auto& tab) {
        if (closedAgain || !tab || tab->id != "C") return;
        // Set before the nested close, because that close may publish the selection again and
        // would otherwise re-enter this branch.
        closedAgain = true;
        model->tabs()->removeTabItem(tabs[1]);
    });
    std::vector<std::string> published;
    auto list = model->tabs()->tabItems().subscribe([&](const auto& items) {
        std::string ids;
        for (const auto& t : items) ids += t.id;
        published.push_back(ids);
    });
    published.clear();

    model->tabs()->removeTabItem(tabs[1]);
    ASSERT_TRUE(closedAgain);
    // Only the closed tab went, once; the tab that took its place stays.
    EXPECT_EQ(tabIds(), "AC");
    // One publish is expected for the two closes. A position worked out before the nested close
    // would point at C once B is gone, and erasing by it would leave just "A".
    EXPECT_EQ(published, std::vector<std::string>{"AC"});
    EXPECT_EQ(selected(), "C");
    EXPECT_EQ(conversationIds(), "AC");
}

TEST_F(TabsTest, OnlyAnEmptyConversationLosesItsRecord) {
    ASSERT_TRUE(succeeded(store.saveDefaultAssistant()));
    auto conversation = std::make_shared<ChatConversation>(ChatAssistant::defaultAssistant(bundle));
    store.saveConversation(*conversation);
    // The message is added in memory after the save, so the row survives only if emptiness is
    // judged by the conversation object passed in.
    conversation->messages.push_back(std::make_shared<ChatMessage>(
        "M", std::nullopt, conversation->id, Chat::Role::user, "hi",
        std::chrono::system_clock::now(), 0, 13, ChatMessage::FileList{}, false));
    const std::string countSql =
        "SELECT count(*) FROM chatConversation WHERE id = '" + conversation->id + "'";

    model->replies()->deleteConversationIfEmpty(conversation);
    EXPECT_EQ(count(countSql), 1);
    conversation->messages.clear();
    model->replies()->deleteConversationIfEmpty(conversation);
    EXPECT_EQ(count(countSql), 0);
}

TEST_F(TabsTest, AFailedDeleteKeepsTheRecordAndTheTab) {
    ASSERT_TRUE(succeeded(store.saveDefaultAssistant()));
    auto tabs = openTabs("A");
    auto conversation = tabs[0].conversation;
    conversation->prompt = ChatAssistant::defaultAssistant(bundle);
    conversation->promptId = "1";
    store.saveConversation(*conversation);
    // The trigger aborts each delete on this table, which makes the store fail with a real
    // database error.
    exec(
        "CREATE TRIGGER refuse BEFORE DELETE ON chatConversation "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The conversation has no messages, so the delete is attempted and runs into the trigger. Its
    // entry must stay listed as long as its row exists.
    model->replies()->deleteConversationIfEmpty(conversation);
    EXPECT_EQ(count("SELECT count(*) FROM chatConversation"), 1);
    EXPECT_EQ(conversationIds(), "A");
}

}  // namespace
}  // namespace morlane
