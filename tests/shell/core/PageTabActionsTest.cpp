/*
 * Drives PageTabActions against a real view model and store from the engine fixture: opening
 * pages, choosing the default assistant and moving the selection. A test saves its assistants
 * first, calls start() to bring up the model, then acts through actions() and reads the outcome
 * back from the model's tabs. Calls on an object whose model is absent or already gone must do
 * nothing. The last test needs no engine and checks which version of an assistant a tab shows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ChatViewModel.h"
#include "shell/core/PageTabActions.h"
#include "tests/engine/EngineFixture.h"

namespace morlane {
namespace {

class PageTabActionsTest : public test::EngineFixture {
protected:
    // Stores an assistant under this name and returns the same object, so that a test can go on to
    // use its id. The tests call it before start(), so the assistant is already stored when the
    // model comes up.
    ChatAssistant saved(std::string name) {
        ChatAssistant assistant;
        assistant.name = std::move(name);
        EXPECT_TRUE(succeeded(store.saveAssistantWithFiles(assistant)));
        return assistant;
    }
    // Takes its parts from the current model, so start() has to come first. After model.reset()
    // and a new start() it must be called again to reach the new model.
    PageTabActions actions() { return PageTabActions(model->tabs(), model->library(), bundle); }
    std::vector<std::string> tabAssistants() const {
        std::vector<std::string> names;
        for (const auto& tab : model->tabs()->tabItems().value()) names.push_back(tab.prompt.name);
        return names;
    }
    std::string selectedAssistant() const {
        // The selection is optional. "none" stands for no selected tab, so a failed comparison
        // still prints something readable.
        const auto& selected = model->tabs()->selectTabItem().value();
        return selected ? selected->prompt.name : "none";
    }
};

TEST_F(PageTabActionsTest, ANewPageTakesTheStoredDefaultAssistantOrTheBundledOne) {
    const ChatAssistant bundled = ChatAssistant::defaultAssistant(bundle);
    start();
    EXPECT_EQ(actions().defaultAssistant().id, ChatAssistant::defaultAssistantId);
    EXPECT_EQ(actions().defaultAssistant().name, bundled.name);

    // The user's edits of the default assistant show in every new page.
    ChatAssistant edited = bundled;
    edited.name = "My helper";
    edited.instructions = "Answer in French.";
    ASSERT_TRUE(succeeded(store.saveAssistantWithFiles(edited)));
    // Dropping the model and starting again makes a new one that has to find the edit in the
    // store, as after a restart of the program.
    model.reset();
    start();
    const ChatAssistant chosen = actions().defaultAssistant();
    EXPECT_EQ(chosen.id, ChatAssistant::defaultAssistantId);
    EXPECT_EQ(chosen.name, "My helper");
    EXPECT_EQ(chosen.instructions, "Answer in French.");
}

TEST_F(PageTabActionsTest, EveryPageHasAConversationOfItsOwnAndIsSelected) {
    start();
    const PageTabActions tabs = actions();
    const ChatAssistant assistant = tabs.defaultAssistant();
    tabs.openPage(assistant);
    tabs.openPage(assistant);
    const auto& list = model->tabs()->tabItems().value();
    ASSERT_EQ(list.size(), 2u);
    for (const auto& tab : list) {
        ASSERT_TRUE(tab.conversation);
        EXPECT_EQ(tab.prompt.id, assistant.id);
        EXPECT_TRUE(tab.conversation->messages.empty());
    }
    // Both pages come from the same assistant, so sharing a conversation would be an easy slip.
    // Pointer and id are compared separately, since two objects could still carry one id.
    EXPECT_NE(list[0].conversation, list[1].conversation);
    EXPECT_NE(list[0].conversation->id, list[1].conversation->id);
    // The page opened last is the selected one.
    EXPECT_EQ(model->tabs()->selectTabItem().value(), list[1]);
}

TEST_F(PageTabActionsTest, OpensOnlyAnAssistantThatIsStillListed) {
    const ChatAssistant writer = saved("Writer");
    start();
    const PageTabActions tabs = actions();
    EXPECT_TRUE(tabs.openAssistant(writer.id));
    // A menu may still offer an assistant that has since been removed. The refusal must neither
    // add a tab nor move the selection, which the two checks at the end confirm.
    EXPECT_FALSE(tabs.openAssistant("gone-since-the-menu-was-built"));
    EXPECT_FALSE(tabs.openAssistant(""));
    EXPECT_EQ(tabAssistants(), std::vector<std::string>{"Writer"});
    EXPECT_EQ(selectedAssistant(), "Writer");
}

TEST_F(PageTabActionsTest, MovesTheSelectionWithoutWrappingAround) {
    const ChatAssistant a = saved("A"), b = saved("B"), c = saved("C");
    start();
    const PageTabActions tabs = actions();
    struct Case {
        const ChatAssistant* from;
        int step;
        const char* selected;
    };
    // The target is the tab's index plus the step, and a target outside 0 to 2 leaves the
    // selection alone instead of stopping at the end. From A, a step of 2 reaches index 2, which
    // is C, while a step of 3 gives 3 and stays on A. From B, -2 gives -1 and stays on B.
    const Case cases[] = {
        {&a, 1, "B"},  {&b, 1, "C"},  {&c, 1, "C"},   // the last stays
        {&c, -1, "B"}, {&a, -1, "A"},                 // the first stays
        {&a, 2, "C"},  {&a, 3, "A"},  {&b, -2, "B"},  // past an end: nothing
    };
    for (const auto* assistant : {&a, &b, &c}) ASSERT_TRUE(tabs.openAssistant(assistant->id));
    // This is a copy, so the iterators found in the loop do not depend on what selectTab() does to
    // the model's own list.
    const auto list = model->tabs()->tabItems().value();
    ASSERT_EQ(list.size(), 3u);
    for (const auto& step : cases) {
        SCOPED_TRACE(step.from->name + " by " + std::to_string(step.step));
        // Tabs are matched by their assistant's id, which works here because each assistant was
        // opened exactly once.
        const auto from = std::ranges::find(list, step.from->id,
                                            [](const PageBarItem& tab) { return tab.prompt.id; });
        model->tabs()->selectTab(*from);
        tabs.movePage(step.step);
        EXPECT_EQ(selectedAssistant(), step.selected);
    }
}

TEST_F(PageTabActionsTest, WithoutAViewModelNothingHappens) {
    // Made with neither tabs nor library. The default assistant is still available, because it can
    // come from the bundle alone.
    const PageTabActions unbound({}, {}, bundle);
    EXPECT_EQ(unbound.defaultAssistant().id, ChatAssistant::defaultAssistantId);
    EXPECT_FALSE(unbound.openAssistant(std::string(ChatAssistant::defaultAssistantId)));
    unbound.openPage(unbound.defaultAssistant());
    unbound.movePage(1);

    start();
    const PageTabActions gone = actions();
    // The model goes away while the actions object stays, so the calls below must notice that
    // instead of reaching into a destroyed model.
    model.reset();
    gone.openPage(ChatAssistant::defaultAssistant(bundle));
    gone.movePage(-1);
    EXPECT_FALSE(gone.openAssistant(std::string(ChatAssistant::defaultAssistantId)));
}

TEST(PageTabShownAssistant, ShowsTheListedAssistantElseTheTabsOwn) {
    ChatAssistant opened;
    opened.name = "Writer";
    // A copy keeps the id, and the id is what ties the tab to the listed assistant. The tab holds
    // "Writer" from when it was opened, yet the listed "Editor" is shown.
    ChatAssistant renamed = opened;
    renamed.name = "Editor";
    ChatAssistant other;
    other.name = "Other";
    const PageBarItem tab{.prompt = opened};
    EXPECT_EQ(PageTabActions::shownAssistant(tab, {other, renamed}).name, "Editor");
    // When the list has no assistant with the tab's id, the tab's own copy is the fallback, so a
    // deleted assistant still has a name on its tab.
    EXPECT_EQ(PageTabActions::shownAssistant(tab, {other}).name, "Writer");
    EXPECT_EQ(PageTabActions::shownAssistant(tab, {}).name, "Writer");
}

}  // namespace
}  // namespace morlane
