/*
 * Runs the editor's form logic directly on values, with no engine, database or network: building
 * an assistant from a form, choosing its icon, reading and writing tool switches, turning files
 * into chips and sizing strip items. makeEditedAssistant is the centre; it takes the form, the
 * assistant being edited if there is one, and the current time, and either returns an assistant or
 * throws ChatPromoptError. Apart from the file-to-chip test, each test is a table whose rows run
 * through one loop, with SCOPED_TRACE identifying the row that fails.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "library/core/AssistantForm.h"
#include "library/core/AssistantToolSwitches.h"
#include "library/core/ChatPromoptError.h"
#include "library/core/PromptItemSize.h"

namespace morlane {
namespace {

using Kind = ChatPromoptError::Kind;

// Name and URL are built from the id, so the URL alone tells which icon came back.
MorlaneIcon iconWithId(const std::string& id) {
    MorlaneIcon i;
    i.id = id;
    i.name = "icon " + id;
    i.url = "https://cdn.example/" + id + ".png";
    return i;
}

std::shared_ptr<ChatMessageFile> chip(const std::string& id, const std::string& messageId) {
    return std::make_shared<ChatMessageFile>(
        ChatMessageFile::make(id, messageId, ChatFileType::file, "file:///tmp/" + id + ".pdf",
                              std::nullopt, ChatFileMode::remove));
}

// The values differ on purpose from those of filled() and from the time passed in, so a kept field
// can be told from a replaced one: 1'600'000'000 against 1'700'000'000, "icon-old" against
// "icon-b", "gpt-4" against the model of a new assistant.
ChatAssistant stored(ChatAPI api) {
    ChatAssistant a;
    a.id = api == ChatAPI::assistant ? "asst_9" : "chat-9";
    a.createdAt = 1'600'000'000;
    a.model = "gpt-4";
    a.name = "Old";
    a.instructions = "Old prompt";
    a.description = "kept description";
    a.api = api;
    a.tabIconId = "icon-old";
    a.isInCloud = true;
    return a;
}

// Passes every check for a new chat assistant. It carries a tool and a chip despite the chat
// segment, so the chat rows can show that both are dropped.
AssistantFormInput filled() {
    return {.icon = iconWithId("icon-b"),
            .name = "Translator",
            .instructions = "Translate",
            .segment = AssistantSegment::chat,
            .tools = {AssistantTool::retrieval()},
            .chips = {chip("file-1", "")}};
}

// The form's checks, in their order, and what they let through.
TEST(AssistantFormTest, RefusesTheFirstFailingCheckAndBuildsTheRest) {
    struct Case {
        const char* name;
        // Applied to a fresh filled() form, so a row states only what differs from a valid one.
        std::function<void(AssistantFormInput&)> change;
        // The kind of the stored assistant being edited; empty means a new one is made.
        std::optional<ChatAPI> editing;
        // Empty means the form must be accepted.
        std::optional<Kind> refused;
    };
    // The first row clears icon, name and prompt together and still expects chooseIcon, which
    // fixes the icon check ahead of the other two. Only an empty name is refused; spaces are kept
    // untrimmed. A missing segment counts as chat, so it passes when a chat assistant is edited
    // and is refused as a change of kind when an API assistant is.
    const Case cases[] = {
        {"no icon comes before an empty name and prompt",
         [](auto& f) { f.icon.reset(), f.name.clear(), f.instructions.clear(); }, std::nullopt,
         Kind::chooseIcon},
        {"an empty name", [](auto& f) { f.name.clear(); }, std::nullopt, Kind::nameEmpty},
        {"a name of spaces is a name", [](auto& f) { f.name = "   "; }, std::nullopt, std::nullopt},
        {"an empty prompt", [](auto& f) { f.instructions.clear(); }, std::nullopt,
         Kind::promptEmpty},
        {"a chat assistant switched to the API",
         [](auto& f) { f.segment = AssistantSegment::assistantApi; }, ChatAPI::chat, Kind::apiDiff},
        {"a chat assistant switched back", [](auto&) {}, ChatAPI::chat, std::nullopt},
        {"a chat assistant with no segment", [](auto& f) { f.segment.reset(); }, ChatAPI::chat,
         std::nullopt},
        {"an API assistant switched to chat", [](auto&) {}, ChatAPI::assistant, Kind::apiDiff},
        {"an API assistant with no segment", [](auto& f) { f.segment.reset(); }, ChatAPI::assistant,
         Kind::apiDiff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = filled();
        c.change(form);
        const auto edited = c.editing ? std::optional(stored(*c.editing)) : std::nullopt;
        try {
            const auto made = makeEditedAssistant(form, edited, 1'700'000'000);
            // Reached only when nothing was thrown, so a row that expects a refusal fails here.
            EXPECT_FALSE(c.refused) << "saved " << made.name;
            EXPECT_EQ(made.name, form.name);
        } catch (const ChatPromoptError& e) {
            // Has to stop the test before the next line dereferences refused, which is empty for
            // rows that should be accepted.
            ASSERT_TRUE(c.refused) << e.message();
            EXPECT_EQ(e.kind(), *c.refused);
        }
    }
    EXPECT_EQ(ChatPromoptError(Kind::chooseIcon).message(), "Please select an icon");
    EXPECT_EQ(ChatPromoptError(Kind::nameEmpty).message(), "Name cannot be empty");
    EXPECT_EQ(ChatPromoptError(Kind::apiDiff).message(),
              "Chat cannot be changed to Assistant, and vice versa.");
}

TEST(AssistantFormTest, BuildsNewAndEditedAssistantsOfBothKinds) {
    struct Case {
        const char* name;
        std::optional<AssistantSegment> segment;
        std::optional<ChatAPI> editing;
        // The kind expected in the result, which a missing segment leaves as chat.
        ChatAPI api;
        // Stands for tools and files alike: an API assistant keeps both, a chat assistant neither.
        bool hasTools;
    };
    const Case cases[] = {
        {"new chat", AssistantSegment::chat, std::nullopt, ChatAPI::chat, false},
        {"new with no segment is chat", std::nullopt, std::nullopt, ChatAPI::chat, false},
        {"new API", AssistantSegment::assistantApi, std::nullopt, ChatAPI::assistant, true},
        {"edited chat", AssistantSegment::chat, ChatAPI::chat, ChatAPI::chat, false},
        {"edited API", AssistantSegment::assistantApi, ChatAPI::assistant, ChatAPI::assistant,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = filled();
        form.segment = c.segment;
        const auto edited = c.editing ? std::optional(stored(*c.editing)) : std::nullopt;
        const auto made = makeEditedAssistant(form, edited, 1'700'000'000);

        EXPECT_EQ(made.api, c.api);
        EXPECT_EQ(made.tabIconId, "icon-b");
        // stored() sets this flag, so for the edited rows the check shows that building clears it.
        EXPECT_FALSE(made.isInCloud);
        EXPECT_EQ(made.object, "assistant");
        if (edited) {
            EXPECT_EQ(made.id, edited->id);
            EXPECT_EQ(made.createdAt, edited->createdAt);
            EXPECT_EQ(made.model, "gpt-4");
            EXPECT_EQ(made.description, "kept description") << "editing keeps the description";
        } else {
            // Compares two booleans: the id is empty exactly for a new API assistant, while a new
            // chat assistant already has one at this point.
            EXPECT_EQ(made.id.empty(), c.api == ChatAPI::assistant) << "the service names it";
            EXPECT_EQ(made.createdAt, 1'700'000'000);
            // A new assistant of either kind gets this model; an edited one keeps its own, as the
            // branch above shows.
            EXPECT_EQ(made.model, "gpt-3.5-turbo-1106");
            EXPECT_EQ(made.description, std::nullopt);
        }
        EXPECT_EQ(made.tools.size(), c.hasTools ? 1u : 0u);
        // Guards the files[0] reads below. The form holds one chip in each row, so zero files
        // means the chat kind dropped it.
        ASSERT_EQ(made.files.size(), c.hasTools ? 1u : 0u);
        if (c.hasTools) {
            EXPECT_EQ(made.files[0]->id, "file-1");
            // The chip was made without a name; this is the last part of its file URL.
            EXPECT_EQ(made.files[0]->name, "file-1.pdf");
            // A new API assistant has no id yet, so its file has no owner either. For the edited
            // one both are "asst_9".
            EXPECT_EQ(made.files[0]->assistantId, edited ? edited->id : "");
        }
        EXPECT_EQ(form.chips[0]->messageId, "") << "the panel's chip is left as it is";
    }
}

// Editing B after A: the form shows B's own icon, whichever way it is known.
TEST(AssistantFormTest, AnEditedAssistantShowsItsOwnIcon) {
    const std::vector<MorlaneIcon> listed = {iconWithId("icon-a"), iconWithId("icon-b")};
    struct Case {
        const char* name;
        std::string tabIconId;
        // The whole icon when it was read along with the assistant; tabIconId alone is just a
        // reference.
        std::optional<MorlaneIcon> tabIcon;
        std::string url;
        // The expected position in the listed icons, empty when the grid has nothing to highlight.
        std::optional<std::size_t> grid;
    };
    const Case cases[] = {
        {"listed", "icon-b", std::nullopt, "https://cdn.example/icon-b.png", 1},
        {"not listed, read with the assistant", "icon-z", iconWithId("icon-z"),
         "https://cdn.example/icon-z.png", std::nullopt},
        {"not listed and not read", "icon-y", std::nullopt, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto assistant = stored(ChatAPI::chat);
        assistant.tabIconId = c.tabIconId;
        assistant.tabIcon = c.tabIcon;
        // With an icon found in neither place the result still carries the id but has an empty
        // URL, as the "icon-y" row shows.
        const auto shown = iconForEditing(assistant, listed);
        EXPECT_EQ(shown.id, c.tabIconId);
        EXPECT_EQ(shown.url, c.url);
        EXPECT_EQ(iconGridSelection(listed, listed.size(), shown), c.grid);

        auto form = filled();
        form.icon = shown;
        // Saving without touching the icon must keep the reference even when the icon itself is
        // unknown. The time 0 has no effect here, since an edit keeps createdAt.
        EXPECT_EQ(makeEditedAssistant(form, assistant, 0).tabIconId, c.tabIconId);
    }
}

TEST(AssistantFormTest, TheGridSelectsOnlyAListedIconAlreadyShown) {
    const std::vector<MorlaneIcon> listed = {iconWithId("a"), iconWithId("b"), iconWithId("c")};
    struct Case {
        const char* name;
        std::optional<MorlaneIcon> selected;
        // How many icons from the front of the list the grid displays so far.
        std::size_t shown;
        std::optional<std::size_t> expected;
    };
    // Icon "c" has index 2. With 3 shown it can be selected; with 2 shown only indexes 0 and 1
    // exist, so nothing is.
    const Case cases[] = {
        {"listed and shown", iconWithId("c"), 3, 2},
        {"listed, not shown yet", iconWithId("c"), 2, std::nullopt},
        {"not listed", iconWithId("x"), 3, std::nullopt},
        {"nothing selected", std::nullopt, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(iconGridSelection(listed, c.shown, c.selected), c.expected);
    }
}

TEST(AssistantFormTest, SwitchesReadAndWriteOnlyTheirTwoToolsInAFixedOrder) {
    ChatFunctionDeclaration function;
    function.name = "lookup";
    struct Case {
        const char* name;
        std::vector<AssistantTool> tools;
        // Filled by position: the code interpreter first, then retrieval.
        AssistantToolSwitches switches;
        std::vector<AssistantTool> saved;
    };
    // The first row goes in with retrieval leading and comes out with the code interpreter
    // leading, so the saved order does not depend on the input. A function has no switch and is
    // lost on the way through: a function alone saves as an empty list.
    const Case cases[] = {
        {"both, retrieval first",
         {AssistantTool::retrieval(), AssistantTool::codeInterpreter()},
         {true, true},
         {AssistantTool::codeInterpreter(), AssistantTool::retrieval()}},
        {"a function only", {AssistantTool::function(function)}, {false, false}, {}},
        {"retrieval beside a function",
         {AssistantTool::function(function), AssistantTool::retrieval()},
         {false, true},
         {AssistantTool::retrieval()}},
        {"none", {}, {false, false}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto switches = AssistantToolSwitches::of(c.tools);
        EXPECT_EQ(switches, c.switches);
        const auto saved = switches.tools();
        // Must hold before the loop below indexes both lists by the same i.
        ASSERT_EQ(saved.size(), c.saved.size());
        for (std::size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(saved[i], c.saved[i]);
        for (const auto& tool : saved) EXPECT_FALSE(tool.isFunction());
    }
}

TEST(AssistantFormTest, AssistantFilesBecomeChipsOfTheirAssistant) {
    const auto file = std::make_shared<ChatAssistantFile>(
        ChatAssistantFile::make("file-7", "asst_9", ChatFileType::image, "file:///tmp/a.png",
                                "a.png", ChatFileMode::remove, Bytes{1, 2}, true));
    const auto chips = assistantFileChips({file});
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(chips[0]->id, "file-7");
    // A chip has no field for an assistant, so the owner's id travels in messageId.
    EXPECT_EQ(chips[0]->messageId, "asst_9");
    EXPECT_EQ(chips[0]->type, ChatFileType::image);
    EXPECT_EQ(chips[0]->url, "file:///tmp/a.png");
    EXPECT_EQ(chips[0]->name, "a.png");
    EXPECT_EQ(chips[0]->mode, ChatFileMode::remove);
    EXPECT_EQ(chips[0]->thumbnailImage, (Bytes{1, 2}));
}

TEST(AssistantFormTest, StripItemsAreAsWideAsTheirNameUpTo240) {
    struct Case {
        double nameWidth;
        int expected;
    };
    // The width is the name's width plus 73, rounded up and capped at 240. So 10.2 gives 83.2 and
    // then 84, 166.5 gives 239.5 and then 240, and 167 reaches the cap exactly.
    const Case cases[] = {{0, 73},    {10.2, 84},   {167, 240}, {167.01, 240},
                          {500, 240}, {166.5, 240}, {166, 239}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nameWidth);
        EXPECT_EQ(promptItemWidth(c.nameWidth), c.expected);
    }
}

}  // namespace
}  // namespace morlane
