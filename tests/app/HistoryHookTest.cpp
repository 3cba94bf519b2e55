/*
 * Follows one click from the history popup to a new tab in the engine, using a database prepared
 * on disk. The conversation is stored before the application is created; then the popup is opened
 * from a button, its first page awaited and the row clicked. The result is read from the engine's
 * tabs, which must have gained one for that conversation and selected it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "app/Application.h"
#include "app/HistoryWiring.h"
#include "engine/ChatTabs.h"
#include "engine/ChatViewModel.h"
#include "library/ChatHistoryModel.h"
#include "library/HistoryPopup.h"
#include "shell/SingleInstance.h"
#include "store/ChatConversation.h"
#include "store/Databasable.h"
#include "tests/app/AppHome.h"
#include "tests/support/qt/DesktopTools.h"

namespace morlane {
namespace {

// The history as the application hands it to the conversation page: it
// reads the application's own database file and opens into its engine.
using HistoryHookTest = test::AppHome;

TEST_F(HistoryHookTest, TheButtonShowsTheStoredConversationsAndAChoiceOpensATab) {
    // A conversation from last week, stored by an earlier run.
    {
        const auto file = AppDatabase::fileLocation(SqliteFileVersion::v3);
        std::filesystem::create_directories(file.parent_path());
        auto db = AppDatabase::open(file, SqliteFileVersion::v3);
        ChatAssistant assistant;
        assistant.id = "writer";
        assistant.createdAt = 1;
        assistant.model = "gpt-4";
        assistant.name = "Writer";
        assistant.instructions = "Write.";
        assistant.tabIconId = "65a8641f-f1f0-4744-ab69-f57a89208a02";
        Databasable<ChatAssistant>::save(*db, assistant);
        // The conversation gets no name of its own here; its row is later expected to show the
        // assistant's, "Writer".
        ChatConversation last(assistant);
        last.id = "last-week";
        last.created = std::chrono::system_clock::now() - std::chrono::days(7);
        Databasable<ChatConversation>::save(*db, last);
    }

    SingleInstance instance(QString::fromStdString(at("runtime")));
    // The claim has to succeed before the application is built on this instance, so a failure ends
    // the test here.
    ASSERT_TRUE(instance.claim());
    Application application(instance);
    application.start();

    QWidget page;
    auto* button = new QPushButton(QStringLiteral("History"), &page);
    page.show();
    // A QPointer turns null once the popup is destroyed, which is how the wait after the click
    // learns that it has gone.
    QPointer<HistoryPopup> popup = application.history().showHistory(*button);
    ASSERT_TRUE(popup);
    auto* view = popup->historyView();
    // Loading needs the event loop, so events run until the first page is reported; the rows are
    // looked up after that.
    ASSERT_TRUE(test::runEventsUntil([&] { return view->loader().page() == 1; }, 30000));
    auto* model = view->model();
    // Two levels: the inner index is the first top-level row, the outer call takes that row's
    // first child, which is the conversation.
    const auto row = model->index(0, 0, model->index(0, 0));
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(model->conversationAt(row)->id, "last-week");
    EXPECT_EQ(row.data().toString(), QStringLiteral("Writer"));

    // Fetched before the click, because the view it is reached through may go away with the popup.
    const auto engine = view->stateViewModel()->moduleChatState->publisher;
    const auto tabsBefore = engine->tabs()->tabItems().value().size();
    QCoreApplication::processEvents();
    // visualRect gives viewport coordinates, so the click is sent to the viewport and not to the
    // tree view itself.
    QTest::mouseClick(view->outlineView()->viewport(), Qt::LeftButton, {},
                      view->outlineView()->visualRect(row).center());
    ASSERT_TRUE(test::runEventsUntil([&] { return !popup; }, 30000));
    const auto& tabs = engine->tabs()->tabItems().value();
    // Compared with the earlier count, so the check holds however many tabs the application
    // started with.
    ASSERT_EQ(tabs.size(), tabsBefore + 1);
    EXPECT_EQ(tabs.back().conversation->id, "last-week");
    EXPECT_EQ(engine->tabs()->selectTabItem().value()->id, tabs.back().id);
}

}  // namespace
}  // namespace morlane
