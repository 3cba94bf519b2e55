/*
 * Runs the whole assistant editor sheet against a loopback server and a real database. A test
 * stores assistants, opens the sheet, picks one in the strip or fills the form, and clicks Done,
 * Cancel or a close button. It then checks the toast, the requests the server saw and the rows
 * left in the tables. The sheet destroys itself once it is dismissed, so tests wait for the
 * guarded pointer to become null and must not call view() after that.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "conversation/ChatFileBar.h"
#include "conversation/PlaceholderTextView.h"
#include "library/ChatPromptItemsView.h"
#include "library/ChatPromptToolsView.h"
#include "library/ChatPromptView.h"
#include "library/ChatPromptViewController.h"
#include "library/IconView.h"
#include "library/core/AssistantEditorSession.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/Contrast.h"

namespace morlane::test {
namespace {

using Reply = LoopbackServer::Reply;

// Only the id varies. The fixed name "n" differs from what the tests type into the form, so a row
// found under the typed name cannot have taken its name from this reply.
std::string assistantReply(const std::string& id) {
    return R"({"id":")" + id +
           R"(","object":"assistant","created_at":1,"model":"gpt-3.5-turbo-1106","name":"n","instructions":"i","description":null,"tools":[],"file_ids":[],"metadata":{}})";
}

// The owner has to be the id of the assistant the file is stored with; the file's path is derived
// from its own id.
std::shared_ptr<ChatAssistantFile> storedPromptFile(const std::string& id,
                                                    const std::string& owner) {
    return std::make_shared<ChatAssistantFile>(
        ChatAssistantFile::make(id, owner, ChatFileType::file, "file:///tmp/" + id + ".pdf",
                                std::nullopt, ChatFileMode::remove, std::nullopt, false));
}

// Builds an assistant whose texts derive from its id, so a form showing the wrong one is noticed.
// The description is a marker: a later test checks that an update leaves it in the row. Retrieval
// is switched on only for the Assistants API kind, which the screenshot test relies on for its
// pair of one tool on and one off.
ChatAssistant assistantOf(const std::string& id, ChatAPI api, const std::string& iconId,
                          ChatAssistant::FileList files = {}) {
    ChatAssistant a;
    a.id = id;
    a.model = "gpt-4";
    a.createdAt = 1'600'000'000;
    a.name = "Assistant " + id;
    a.instructions = "Instructions of " + id;
    a.description = "kept";
    a.api = api;
    a.tabIconId = iconId;
    a.files = std::move(files);
    if (api == ChatAPI::assistant) a.tools = {AssistantTool::retrieval()};
    return a;
}

class ChatPromptViewTest : public LibraryFixture {
protected:
    // These two icons are the ones on offer. A test that needs an unlisted icon must use another
    // id.
    void SetUp() override { offerIcons({icon("icon-a"), icon("icon-b")}); }
    void TearDown() override {
        // The pointer is null if the sheet has already closed, and deleting null does nothing, so
        // this suits tests that dismiss the sheet and tests that leave it open.
        delete dialog.data();
        settle();
    }

    // Opens the editor on what is stored now; its icon picker and tools
    // panel each load the icons, and with them the assistants.
    void open() {
        // Waiting for both loads matters because tap() needs the assistants to be in the strip. An
        // earlier sheet must be gone before this runs again, since the pointer to it is
        // overwritten.
        afterIconLoads(2, [&] {
            dialog = new ChatPromptViewController(services());
            dialog->resize(520, 720);
            dialog->show();
        });
        settle();
    }
    // Valid only while the sheet is open, because it dereferences the guarded pointer without a
    // check.
    ChatPromptView& view() { return *dialog->promptView(); }

    // Looks the row up by id, so tests need not know the strip's order. The click lands 12 px from
    // the item's left edge, away from the close button. An unknown id records a failure but does
    // not stop the test.
    void tap(const std::string& id) {
        const auto& items = view().itemsView()->items();
        for (std::size_t row = 0; row < items.size(); ++row) {
            if (items[row].id != id) continue;
            const QRect rect = view().itemsView()->itemRect(static_cast<int>(row));
            QTest::mouseClick(view().itemsView()->collectionView()->viewport(), Qt::LeftButton, {},
                              rect.topLeft() + QPoint(12, rect.height() / 2));
            settle();
            return;
        }
        ADD_FAILURE() << id << " is not in the strip";
    }
    // Replaces all three inputs, and an empty optional clears the icon. After tap() it overwrites
    // what the picked assistant put into the form, so it has to come second.
    void fill(const std::optional<MorlaneIcon>& chosen, const QString& name,
              const QString& prompt) {
        view().iconView()->setSelectIconItem(chosen);
        view().nameField()->setText(name);
        view().promptTextView()->setPlainText(prompt);
        settle();
    }
    std::string toastTitle() { return toast.configuration().title; }
    // The condition is pasted into the SQL as it is, so string values need their own single
    // quotes.
    std::int64_t rows(const std::string& table, const std::string& where) {
        return count("SELECT COUNT(*) FROM \"" + table + "\" WHERE " + where);
    }

    QPointer<ChatPromptViewController> dialog;
};

TEST_F(ChatPromptViewTest, TheFormIsCheckedInOrderAndARefusalKeepsTheSheetOpen) {
    storeListed(assistantOf("chat-1", ChatAPI::chat, "icon-a"));
    open();
    struct Case {
        const char* name;
        bool edit;
        std::optional<MorlaneIcon> icon;
        QString title;
        QString prompt;
        std::optional<AssistantSegment> segment;
        std::string toast;
    };
    // The first case leaves icon, name and prompt all empty and must complain about the icon,
    // which shows the order of the checks. The next two each lack one field. The last is complete,
    // so only the switch from chat to the API can be refused.
    const Case cases[] = {
        {"no icon first",
         false,
         std::nullopt,
         {},
         {},
         AssistantSegment::chat,
         "Please select an icon"},
        {"empty name",
         false,
         icon("icon-a"),
         {},
         QStringLiteral("p"),
         AssistantSegment::chat,
         "Name cannot be empty"},
        {"empty prompt",
         false,
         icon("icon-a"),
         QStringLiteral("n"),
         {},
         AssistantSegment::chat,
         "Prompt cannot be empty"},
        {"chat switched to the API", true, icon("icon-a"), QStringLiteral("n"), QStringLiteral("p"),
         AssistantSegment::assistantApi, "Chat cannot be changed to Assistant, and vice versa."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Picking the stored chat puts the sheet into edit mode. It comes before fill() and
        // setSegment() because it loads the assistant's own values into the form.
        if (c.edit) tap("chat-1");
        fill(c.icon, c.title, c.prompt);
        view().setSegment(c.segment);
        QTest::mouseClick(view().doneButton(), Qt::LeftButton);
        settle();
        // The four expected texts differ, so a toast left over from the previous case cannot pass
        // for the new one.
        EXPECT_EQ(toastTitle(), c.toast);
        // The sheet is shared by all cases, so going on without it would dereference null. For the
        // same reason a refusal must leave the Done button enabled for the next attempt.
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(view().doneButton()->isEnabled());
    }
}

TEST_F(ChatPromptViewTest, ADoubleClickMakesOneAssistantWithOneRequest) {
    server.route("POST", "/v1/assistants", Reply::json(assistantReply("asst_new")));
    open();
    view().setSegment(AssistantSegment::assistantApi);
    fill(icon("icon-b"), QStringLiteral("Reader"), QStringLiteral("Read"));

    // The clicks follow one another without settle(), so the later ones are aimed at a save that
    // is still under way.
    QTest::mouseDClick(view().doneButton(), Qt::LeftButton);
    QTest::mouseClick(view().doneButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !dialog; }));

    EXPECT_EQ(requests("POST", "/v1/assistants"), 1u);
    // The row carries the name from the form although the server answered with "n", and there is
    // exactly one despite the repeated clicks.
    EXPECT_EQ(rows("chatAssistant", "name = 'Reader'"), 1);
    EXPECT_EQ(toastTitle(), "Operation succeeded");
}

// Editing B after A shows B's own icon (not listed: the one it was read
// with), and saving keeps it; A's icon never leaks into B.
TEST_F(ChatPromptViewTest, EditingAnotherAssistantShowsAndKeepsItsOwnIcon) {
    storeListed(assistantOf("chat-a", ChatAPI::chat, "icon-a"));
    // Stored here, but no longer in the backend's list.
    Databasable<MorlaneIcon>::saveAll(*db, std::vector<MorlaneIcon>{icon("icon-gone")},
                                      SaveDatabaseConfiguration::standard);
    // The assistant carries the icon object as well as its id, because the picker has no listed
    // entry from which to find it.
    auto b = assistantOf("chat-b", ChatAPI::chat, "icon-gone");
    b.tabIcon = icon("icon-gone");
    storeListed(b);
    open();

    // Picking chat-a first puts icon-a into the picker, so a leftover selection would show up in
    // the checks on chat-b.
    tap("chat-a");
    EXPECT_EQ(view().iconView()->selectIconItem().value()->id, "icon-a");
    tap("chat-b");
    EXPECT_EQ(view().iconView()->selectIconItem().value()->id, "icon-gone");
    // The chosen icon has no cell in the grid, so nothing may be highlighted; a highlight here
    // would be the one left by chat-a.
    EXPECT_TRUE(view().iconView()->collectionView()->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(view().doneButton()->text(), QStringLiteral("Update"));
    EXPECT_EQ(view().nameField()->text(), QStringLiteral("Assistant chat-b"));

    // Saves without any edit, so the icon and the description in the row must come through the
    // update unchanged.
    QTest::mouseClick(view().doneButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !dialog; }));
    EXPECT_EQ(rows("chatAssistant", "id = 'chat-b' AND tabIconId = 'icon-gone'"), 1);
    EXPECT_EQ(rows("chatAssistant", "id = 'chat-b' AND description = 'kept'"), 1);
}

TEST_F(ChatPromptViewTest, DeletingTheEditedAssistantReturnsToCreateMode) {
    storeListed(assistantOf("chat-a", ChatAPI::chat, "icon-a"));
    storeListed(assistantOf("chat-b", ChatAPI::chat, "icon-b"));
    open();
    // Confirms every delete prompt in this test, so both close clicks below go through.
    alerts.answer = AlertButton::delete_;
    tap("chat-a");

    struct Case {
        const char* name;
        std::string deleted;
        QString button;
        QString nameField;
    };
    // The unrelated assistant goes first, while chat-a is still being edited, to show that the
    // form stays as it is. In the reverse order the sheet would already have left edit mode.
    const Case cases[] = {
        {"another one", "chat-b", QStringLiteral("Update"), QStringLiteral("Assistant chat-a")},
        {"the edited one", "chat-a", QStringLiteral("Add"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is read again for each case, because the first deletion shifts the rows behind
        // it.
        const auto& items = view().itemsView()->items();
        const auto row =
            std::ranges::find_if(items, [&](const auto& a) { return a.id == c.deleted; }) -
            items.begin();
        QTest::mouseClick(view().itemsView()->collectionView()->viewport(), Qt::LeftButton, {},
                          view().itemsView()->closeButtonRect(static_cast<int>(row)).center());
        // Deletion finishes some time after the click, so the test waits for the row to vanish and
        // then settles, letting the form catch up before it is read.
        ASSERT_TRUE(
            pumpUntil([&] { return rows("chatAssistant", "id = '" + c.deleted + "'") == 0; }));
        settle();
        EXPECT_EQ(view().doneButton()->text(), c.button);
        EXPECT_EQ(view().nameField()->text(), c.nameField);
    }
}

TEST_F(ChatPromptViewTest, ARemovedChipSurvivesCancelAndIsDetachedOnceByUpdate) {
    storeListed(
        assistantOf("asst_1", ChatAPI::assistant, "icon-a",
                    {storedPromptFile("file-1", "asst_1"), storedPromptFile("file-2", "asst_1")}));
    open();
    const std::string detach = "/v1/assistants/asst_1/files/file-1";
    // Registered before the cancelled round as well, so a request sent too early would be answered
    // and counted, not lost.
    server.route(
        "DELETE", detach,
        Reply::json(R"({"id":"file-1","object":"assistant.file.deleted","deleted":true})"));
    server.route("POST", "/v1/assistants/asst_1", Reply::json(assistantReply("asst_1")));

    tap("asst_1");
    EXPECT_TRUE(view().toolsStackView()->isVisible());
    // Removing a chip only marks the file within this sheet. The server and the table must not
    // change until Update is clicked.
    view().toolsView()->fileBar()->removeItem(view().toolsView()->chips()[0]);
    QTest::mouseClick(view().cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !dialog; }));
    EXPECT_EQ(requests("DELETE", detach), 0u);
    EXPECT_EQ(rows("chatAssistantFile", "id = 'file-1'"), 1);

    // A new sheet reads the stored state again, so file-1 is back as the first chip and can be
    // removed a second time.
    open();
    tap("asst_1");
    view().toolsView()->fileBar()->removeItem(view().toolsView()->chips()[0]);
    QTest::mouseClick(view().doneButton(), Qt::LeftButton);
    // Closing the sheet and detaching the file may finish in either order, so the wait covers
    // both.
    ASSERT_TRUE(pumpUntil([&] { return !dialog && requests("DELETE", detach) == 1; }));
    EXPECT_EQ(rows("chatAssistantFile", "id = 'file-1'"), 0);
    // Lets late events run before counting again, so a second detach request sent after the first
    // would be caught.
    settle();
    EXPECT_EQ(requests("DELETE", detach), 1u);
    EXPECT_EQ(rows("chatAssistantFile", "id = 'file-2'"), 1);
}

TEST_F(ChatPromptViewTest, TheEditorInBothSchemes) {
    storeListed(assistantOf("chat-a", ChatAPI::chat, "icon-a"));
    storeListed(assistantOf("asst_1", ChatAPI::assistant, "icon-b",
                            {storedPromptFile("file-1", "asst_1")}));
    open();
    for (const bool dark : {false, true}) {
        ScopedApplicationPalette palette(dark ? darkPalette() : lightPalette());
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Returns to create mode, which the second pass needs because the first one ends with
        // asst_1 selected.
        view().setSelectAssistant(std::nullopt);
        view().setSegment(AssistantSegment::chat);
        settle();
        EXPECT_FALSE(view().toolsStackView()->isVisible());
        saveScreenshot(*dialog, QStringLiteral("assistant_editor_new_") + scheme);
        // Loads an assistant of the API kind with retrieval on, which shows the tools panel and
        // sets the switches that are compared below.
        tap("asst_1");
        EXPECT_TRUE(view().toolsStackView()->isVisible());
        EXPECT_TRUE(view().segmentDescLabel()->text().startsWith(QStringLiteral("Assistants API")));
        saveScreenshot(*dialog, QStringLiteral("assistant_editor_edit_") + scheme);

        // Which segment and which tool is on shows at a glance, and the
        // label of the one that is on still reads on its fill.
        struct Pair {
            const char* what;
            QPushButton* on;
            QPushButton* off;
        };
        auto* chat = dialog->findChild<QPushButton*>(QStringLiteral("chatSegment"));
        auto* api = dialog->findChild<QPushButton*>(QStringLiteral("assistantSegment"));
        auto* tools = view().toolsView();
        // findChild() returns null when no child has that object name, so this stops the test
        // before the buttons are used.
        ASSERT_TRUE(chat && api);
        const Pair pairs[] = {{"segment", api, chat},
                              {"tool", tools->retrieval(), tools->codeInter()}};
        for (const auto& pair : pairs) {
            SCOPED_TRACE(pair.what);
            ASSERT_TRUE(pair.on->isChecked());
            ASSERT_FALSE(pair.off->isChecked());
            const QImage on = pair.on->grab().toImage();
            const QImage off = pair.off->grab().toImage();
            // Samples the fill near the left edge, where the centered label does not reach: in an
            // image 120 px wide that is x = 12. Positions derive from the image's own size, so
            // they hold at any pixel ratio.
            const auto fill = [](const QImage& image) {
                return image.pixelColor(image.width() / 12 + 2, image.height() / 2);
            };
            EXPECT_GE(contrastRatio(fill(on), fill(off)), 1.8)
                << fill(on).name().toStdString() << " vs " << fill(off).name().toStdString();
            // Starts from the lowest possible ratio and scans the middle half of the button, x
            // from 30 to 89 in an image 120 px wide. One clearly drawn label pixel is enough to
            // raise the maximum, while the outer quarters are skipped so that the border cannot
            // count as text.
            double label = 1;
            for (int y = 0; y < on.height(); ++y)
                for (int x = on.width() / 4; x < on.width() * 3 / 4; ++x)
                    label = std::max(label, contrastRatio(on.pixelColor(x, y), fill(on)));
            EXPECT_GE(label, 3.0) << "the checked label is lost on its fill";
        }
    }
}

}  // namespace
}  // namespace morlane::test
