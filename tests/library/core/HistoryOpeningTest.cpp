/*
 * Drives openHistoryConversation against the tab model of a started engine and checks which tab
 * ends up selected. Tabs are seeded straight into the model, the function is called, and the tab
 * list and selection are read back from the same model. A conversation that already has a tab is
 * recognised by its id and not by its object, so the tests pass a freshly built object with a
 * known id.
 */
#include "library/core/HistoryOpening.h"

#include <gtest/gtest.h>

#include "engine/ChatTabs.h"
#include "tests/engine/EngineFixture.h"

namespace morlane::test {
namespace {

class HistoryOpeningTest : public EngineFixture {
protected:
    void SetUp() override { start(); }

    // Makes a new object on every call, so two calls with the same id share nothing but their
    // values. The assistant's id is derived from its name ("Writer" gives "A-Writer"), which lets
    // a test check that both fields reached the tab.
    std::shared_ptr<ChatConversation> conversation(const std::string& id,
                                                   const std::string& assistantName) {
        ChatAssistant assistant;
        assistant.id = "A-" + assistantName;
        assistant.name = assistantName;
        auto c = std::make_shared<ChatConversation>(assistant);
        c->id = id;
        return c;
    }

    std::vector<std::string> tabIds() const {
        std::vector<std::string> out;
        for (const auto& tab : model->tabs()->tabItems().value()) out.push_back(tab.id);
        return out;
    }
};

TEST_F(HistoryOpeningTest, AnOpenConversationSelectsItsFirstTabAndOpensNoOther) {
    model->tabs()->addTabItem({.id = "t1", .conversation = conversation("X", "a")});
    model->tabs()->addTabItem({.id = "t2", .conversation = conversation("C1", "a")});
    // A second tab with the same conversation: the search has to stop at t2, the first match in
    // tab order.
    model->tabs()->addTabItem({.id = "t3", .conversation = conversation("C1", "a")});
    model->tabs()->addTabItem({.id = "t4", .conversation = conversation("c1", "a")});
    // The history read its own copy of the conversation from the file.
    openHistoryConversation(model->tabs().get(), conversation("C1", "a"));
    EXPECT_EQ(tabIds(), (std::vector<std::string>{"t1", "t2", "t3", "t4"}));
    ASSERT_TRUE(model->tabs()->selectTabItem().value());
    EXPECT_EQ(model->tabs()->selectTabItem().value()->id, "t2");
    EXPECT_EQ(model->tabs()->selectedConversationID().value(), "C1");
}

TEST_F(HistoryOpeningTest, AnotherConversationAddsOneSelectedTabWithItsAssistantAndANewId) {
    model->tabs()->addTabItem({.id = "t1", .conversation = conversation("X", "a")});
    const auto chosen = conversation("C1", "Writer");
    openHistoryConversation(model->tabs().get(), chosen);
    const auto& tabs = model->tabs()->tabItems().value();
    ASSERT_EQ(tabs.size(), 2u);
    const auto& added = tabs.back();
    EXPECT_EQ(added.conversation, chosen);
    EXPECT_EQ(added.prompt.name, "Writer");
    EXPECT_EQ(added.prompt.id, "A-Writer");
    // The tab's id is its own, 36 characters long, where reusing the conversation's id would give
    // 2.
    EXPECT_EQ(added.id.size(), 36u);
    EXPECT_NE(added.id, "C1");
    ASSERT_TRUE(model->tabs()->selectTabItem().value());
    EXPECT_EQ(model->tabs()->selectTabItem().value()->id, added.id);
    // Chosen again: the tab it now has is selected.
    model->tabs()->selectTab(tabs.front());
    openHistoryConversation(model->tabs().get(), conversation("C1", "Writer"));
    EXPECT_EQ(model->tabs()->tabItems().value().size(), 2u);
    EXPECT_EQ(model->tabs()->selectTabItem().value()->id, added.id);
}

TEST_F(HistoryOpeningTest, WithoutAViewModelNothingOpens) {
    openHistoryConversation(nullptr, conversation("C1", "a"));
    // Either pointer may be null, and the call then leaves the tab list as it was.
    openHistoryConversation(model->tabs().get(), nullptr);
    EXPECT_TRUE(model->tabs()->tabItems().value().empty());
}

}  // namespace
}  // namespace morlane::test
