/*
 * Drives the history list and its pop-up with real clicks and keys over conversations stored in a
 * test database. A view asks for a page through its services, the runner reads it on a background
 * thread or parks the job in `held`, and the result comes back to the main thread through the
 * pumped scheduler. Tests therefore store conversations first, make the view, wait for a page and
 * then read the two-level model, days on top and conversations below them. A choice in the list is
 * checked by its effect on the tabs of the fixture's engine.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QWindow>
#include <deque>
#include <set>

#include "engine/ChatTabs.h"
#include "library/ChatHistoryModel.h"
#include "library/ChatHistoryView.h"
#include "library/HistoryPopup.h"
#include "library/core/HistoryPlacement.h"
#include "platform/BackgroundQueue.h"
#include "store/Databasable.h"
#include "tests/shell/ShellEngineFixture.h"
#include "tests/support/qt/DesktopTools.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane {
namespace {

using Ids = std::vector<std::string>;

// The history over the fixture's database file, its pages read on a real
// thread, or held until the test lets them run.
class HistoryViewTest : public test::ShellEngineFixture {
protected:
    // The fixture comes first, as the saves below need its store and database. Both assistants are
    // stored before any conversation is made from them.
    void SetUp() override {
        ShellEngineFixture::SetUp();
        ASSERT_TRUE(succeeded(store.saveDefaultAssistant()));
        helper = ChatAssistant::defaultAssistant(bundle);
        // The writer is a copy of the default assistant with another id and name, so the two
        // differ in nothing else.
        writer = helper;
        writer.id = "writer";
        writer.name = "Writer";
        Databasable<ChatAssistant>::save(*db, writer);
    }
    // The view goes before the fixture is torn down, because its services reach into the fixture:
    // the page reader goes through `db`, and results come back through `scheduler`.
    void TearDown() override {
        popup.reset();
        view.reset();
        ShellEngineFixture::TearDown();
    }

    // With holdPages the read does not start by itself: the job stays in `held` until the test
    // calls it, and then runs on the test's own thread. This lets a test close the pop-up between
    // the request and its page.
    ChatHistoryView::Services services(bool holdPages = false) {
        return {.store = *appStore,
                .pages =
                    [this](const auto& after, std::int64_t limit) {
                        return ChatConversation::fetchHistoryPage(*db, after, limit);
                    },
                .runner =
                    [this, holdPages](std::function<void()> job) {
                        // The flag is captured by value, since the runner is called long after
                        // services() has returned.
                        if (holdPages)
                            held.push_back(std::move(job));
                        else
                            reads.run(std::move(job));
                    },
                .scheduler = scheduler,
                .icons = {},
                .fontSize = 13};
    }

    // Conversation "<prefix><n>" created at the UTC moment, optionally with
    // a first message.
    void storeConversation(const std::string& id, const std::string& moment,
                           const ChatAssistant& assistant, const std::string& firstMessage = {}) {
        auto c = std::make_shared<ChatConversation>(assistant);
        c->id = id;
        // Replaces the creation time, because the history is ordered by it and the tests need
        // fixed days.
        c->created = dateFromStoredText(moment).value();
        Databasable<ChatConversation>::save(*db, *c);
        // Without a first message the conversation is stored alone, which gives the row with an
        // empty description.
        if (firstMessage.empty()) return;
        // The message takes its id from the conversation, "a1" giving "a1-m", and shares its
        // creation time.
        Databasable<ChatMessage>::save(
            *db, ChatMessage(id + "-m", std::nullopt, id, Chat::Role::user, firstMessage,
                             c->created, 3, 13, {}, false));
    }

    // Stores one conversation per hour from 1 March 2024, so a higher number is always newer
    // within the 28 days, or 672 conversations, before the dates start over. Number 130 falls on
    // day 1 + 130 / 24 = 6 at 10:10. Numbers divisible by three belong to the writer, the others
    // to the default assistant.
    void storeMany(int count) {
        for (int i = 0; i < count; ++i) {
            char moment[32];
            std::snprintf(moment, sizeof moment, "2024-03-%02d %02d:%02d:00", 1 + i / 24 % 28,
                          i % 24, i % 60);
            char id[16];
            std::snprintf(id, sizeof id, "C%04d", i);
            storeConversation(id, moment, i % 3 ? helper : writer, "Message of " + std::string(id));
        }
    }

    // Shows the view at a fixed size, so that rows have real rectangles to click and the list has
    // something to scroll. The first page is asked for without a further call, and callers wait
    // for it themselves.
    ChatHistoryView& makeView(bool holdPages = false) {
        view = std::make_unique<ChatHistoryView>(services(holdPages));
        view->resize(400, 600);
        view->show();
        // Checks the model's signals and indexes while pages are added; in this mode a broken
        // model rule ends the test run at once.
        tester = std::make_unique<QAbstractItemModelTester>(
            view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        return *view;
    }

    // Waits until at least this many pages have arrived, then settles so that callers find the
    // rows laid out. An empty page does not raise the number, so this cannot be used to wait for
    // an empty history.
    [[nodiscard]] bool waitForPage(std::int64_t page) {
        const bool arrived = scheduler.pumpUntil([&] { return view->loader().page() >= page; },
                                                 std::chrono::seconds(20));
        settle();
        return arrived;
    }

    // Walks the days and then the rows inside each, so the ids come out in the order shown,
    // whatever day they belong to.
    Ids shownIds() const {
        Ids out;
        auto* model = view->model();
        for (int day = 0; day < model->rowCount(); ++day) {
            const auto dayIndex = model->index(day, 0);
            for (int row = 0; row < model->rowCount(dayIndex); ++row)
                out.push_back(model->conversationAt(model->index(row, 0, dayIndex))->id);
        }
        return out;
    }

    // The rectangle is in the coordinates of the tree's viewport, which is why clicks are sent to
    // the viewport and not to the tree. It is empty for a row that is not laid out, such as one in
    // a closed day.
    QRect rowRect(const QModelIndex& index) const { return view->outlineView()->visualRect(index); }

    ChatAssistant helper;
    ChatAssistant writer;
    BackgroundQueue reads{1};
    // Read jobs waiting for the test, oldest first; filled when services() was called with
    // holdPages.
    std::deque<std::function<void()>> held;
    std::unique_ptr<ChatHistoryView> view;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<HistoryPopup> popup;
};

TEST_F(HistoryViewTest, DaysComeNewestFirstEachOpenWithItsConversations) {
    storeConversation("a1", "2024-05-03 15:00:00", writer, "Plan the garden beds for spring");
    storeConversation("a2", "2024-05-03 09:30:00", helper,
                      "A long question that goes on and on about the history of printing, movable "
                      "type, the presses of the fifteenth century and what came of them");
    storeConversation("b1", "2024-05-02 18:00:00", helper);
    storeConversation("c1", "2024-04-28 08:00:00", writer, "Line one\nline two\nline three");
    makeView();
    ASSERT_TRUE(waitForPage(1));

    auto* model = view->model();
    // Four conversations on three dates: a1 and a2 share 3 May and so one heading.
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(shownIds(), (Ids{"a1", "a2", "b1", "c1"}));
    for (int day = 0; day < 3; ++day) {
        const auto index = model->index(day, 0);
        EXPECT_TRUE(view->outlineView()->isExpanded(index)) << day;
        EXPECT_TRUE(ChatHistoryModel::isDay(index));
        // A heading that could be selected would take clicks and selection meant for
        // conversations.
        EXPECT_FALSE(model->flags(index) & Qt::ItemIsSelectable);
    }
    const auto first = model->index(0, 0, model->index(0, 0));
    EXPECT_EQ(first.data().toString(), QStringLiteral("Writer"));
    EXPECT_EQ(first.data(ChatHistoryModel::DescriptionRole).toString(),
              QStringLiteral("Plan the garden beds for spring"));
    // A conversation without messages shows an empty description line.
    const auto empty = model->index(0, 0, model->index(1, 0));
    EXPECT_EQ(empty.data(ChatHistoryModel::DescriptionRole).toString(), QString());
    // No disclosure triangles and no indentation: rows start at the edge.
    EXPECT_FALSE(view->outlineView()->rootIsDecorated());
    EXPECT_EQ(rowRect(first).left(), 0);
    // A conversation row holds a name and a description line, so it must be taller than a day
    // heading.
    EXPECT_GT(rowRect(first).height(), rowRect(model->index(0, 0)).height());

    for (const bool dark : {false, true}) {
        test::ScopedApplicationPalette palette(dark ? test::darkPalette() : test::lightPalette());
        // Clears the current row, so no highlight appears in the pictures.
        view->outlineView()->setCurrentIndex(QModelIndex());
        settle();
        test::saveScreenshot(*view, dark ? QStringLiteral("history-days-dark")
                                         : QStringLiteral("history-days-light"));
    }
}

TEST_F(HistoryViewTest, AnEmptyFileShowsNothingAndAsksAgainAtTheEnd) {
    makeView();
    // Waits for loading to stop, as page() stays at 0 when a read finds nothing.
    ASSERT_TRUE(scheduler.pumpUntil([&] { return !view->loader().isLoading(); }));
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_EQ(view->loader().page(), 0);
    // A conversation stored meanwhile shows at the next try.
    storeConversation("late", "2024-05-03 15:00:00", writer, "Hello");
    // The empty read must not count as the end for good: this call reads again and its result
    // becomes page 1.
    view->loadNextHistoryPage();
    ASSERT_TRUE(waitForPage(1));
    EXPECT_EQ(shownIds(), Ids{"late"});
    test::saveScreenshot(*view, QStringLiteral("history-one-light"));
}

TEST_F(HistoryViewTest, ScrollingToTheEndReadsOnNeitherSkippingNorRepeatingRows) {
    storeMany(230);
    makeView();
    ASSERT_TRUE(waitForPage(1));
    // The first page holds the newest hundred, C0229 down to C0130.
    EXPECT_EQ(shownIds().size(), 100u);

    // Meanwhile a conversation is started, one not yet shown is deleted and
    // an older one arrives through sync.
    storeConversation("new", "2024-12-01 10:00:00", helper, "Newest");
    // C0050 would have been on the second page, so it is removed before it is ever read.
    exec("DELETE FROM chatConversation WHERE id = 'C0050'");
    storeConversation("old", "2023-01-01 10:00:00", helper, "Oldest");

    for (std::int64_t page = 2; page <= 3; ++page) {
        auto* bar = view->outlineView()->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        // Moving the bar to its end is what asks for the next page; the test does not call the
        // loader.
        bar->setValue(bar->maximum());
        ASSERT_TRUE(waitForPage(page)) << page;
    }
    // With pages of 100, the second runs from C0129 to C0029 without C0050, and the third has the
    // remaining 29 and "old": 100 + 100 + 30 = 230.
    const auto ids = shownIds();
    const std::set<std::string> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
    EXPECT_EQ(ids.size(), 230u);  // 229 stored before plus the older one
    EXPECT_FALSE(unique.contains("new"));
    EXPECT_FALSE(unique.contains("C0050"));
    EXPECT_EQ(ids.back(), "old");
    // Days split across pages appear once.
    std::set<QString> titles;
    // The first page ends inside a day: C0130 and C0129 are an hour apart, at 10:10 and 09:09 UTC
    // on 6 March. The later page has to extend that day, and a second heading would make the set
    // of titles smaller than the row count.
    for (int day = 0; day < view->model()->rowCount(); ++day)
        titles.insert(view->model()->index(day, 0).data().toString());
    EXPECT_EQ(titles.size(), static_cast<std::size_t>(view->model()->rowCount()));
}

TEST_F(HistoryViewTest, ChoosingAConversationOpensOrSelectsItsTabAndADayOpensNothing) {
    storeConversation("open", "2024-05-03 15:00:00", writer, "Already in a tab");
    storeConversation("closed", "2024-05-03 10:00:00", helper, "Not in a tab");
    auto tab = makeTab("Writer", "tab-1");
    // A separate object that shares just its id with the stored conversation, so finding the open
    // tab has to work by id.
    auto shown = std::make_shared<ChatConversation>(writer);
    shown->id = "open";
    tab.conversation = shown;
    model->tabs()->addTabItem(tab);
    // Added last, this tab is the selected one, so a later change to "tab-1" can come from nothing
    // but the click.
    model->tabs()->addTabItem(makeTab("Other", "tab-2"));
    settle();

    int selections = 0;
    makeView().onSelection = [&] { ++selections; };
    ASSERT_TRUE(waitForPage(1));
    auto* tree = view->outlineView();
    auto* history = view->model();
    const auto day = history->index(0, 0);

    // A day heading neither reports a selection nor touches the tabs.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rowRect(day).center());
    settle();
    EXPECT_EQ(selections, 0);
    EXPECT_FALSE(tree->selectionModel()->hasSelection());
    EXPECT_EQ(model->tabs()->tabItems().value().size(), 2u);
    EXPECT_EQ(model->tabs()->selectTabItem().value()->id, "tab-2");

    // Row 0 is "open", the later of the two. Its tab is selected and no second one is made.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      rowRect(history->index(0, 0, day)).center());
    settle();
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(model->tabs()->tabItems().value().size(), 2u);
    EXPECT_EQ(model->tabs()->selectTabItem().value()->id, "tab-1");

    // Row 1 has no tab yet, so one is added at the end and selected.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      rowRect(history->index(1, 0, day)).center());
    settle();
    EXPECT_EQ(selections, 2);
    const auto& tabs = model->tabs()->tabItems().value();
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs.back().conversation->id, "closed");
    EXPECT_EQ(tabs.back().prompt.id, helper.id);
    // The new tab has an id of its own, different from that of the conversation it shows.
    EXPECT_NE(tabs.back().id, "closed");
    EXPECT_EQ(model->tabs()->selectTabItem().value()->id, tabs.back().id);
    for (const bool dark : {false, true}) {
        test::ScopedApplicationPalette palette(dark ? test::darkPalette() : test::lightPalette());
        settle();
        test::saveScreenshot(*view, dark ? QStringLiteral("history-selected-dark")
                                         : QStringLiteral("history-selected-light"));
    }
}

TEST_F(HistoryViewTest, ArrowKeysMoveThroughTheListAndReturnOpens) {
    storeConversation("first", "2024-05-03 15:00:00", writer, "One");
    storeConversation("second", "2024-05-03 10:00:00", helper, "Two");
    int selections = 0;
    makeView().onSelection = [&] { ++selections; };
    ASSERT_TRUE(waitForPage(1));
    auto* tree = view->outlineView();
    const auto day = view->model()->index(0, 0);
    tree->setFocus();
    // Starts on the first conversation. Making a row current by code must not open it either, as
    // the zero count below also covers this step.
    tree->setCurrentIndex(view->model()->index(0, 0, day));
    QTest::keyClick(tree, Qt::Key_Down);
    settle();
    // Passing a conversation on the way opens nothing.
    EXPECT_EQ(selections, 0);
    EXPECT_TRUE(model->tabs()->tabItems().value().empty());
    EXPECT_EQ(tree->currentIndex(), view->model()->index(1, 0, day));
    QTest::keyClick(tree, Qt::Key_Return);
    settle();
    EXPECT_EQ(selections, 1);
    ASSERT_EQ(model->tabs()->tabItems().value().size(), 1u);
    EXPECT_EQ(model->tabs()->tabItems().value().front().conversation->id, "second");
}

// Opened from the keyboard, the pop-up's list has the keys at once; the
// arrows go from conversation to conversation over the day headings.
TEST_F(HistoryViewTest, ThePopUpTakesTheKeyboardAndTheArrowsStepOverDays) {
    storeConversation("today", "2024-05-03 15:00:00", writer, "One");
    storeConversation("yesterday", "2024-05-02 15:00:00", helper, "Two");
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    // The button belongs to the window, which deletes it at the end of the test.
    auto* button = new QPushButton(QStringLiteral("History"), &window);
    button->setGeometry(250, 160, 24, 24);
    window.show();
    window.activateWindow();
    settle();
    // The guarded pointer turns null when the pop-up is deleted, which is how closing is seen
    // further down.
    QPointer<HistoryPopup> shown = HistoryPopup::showFor(*button, services());
    ASSERT_TRUE(shown);
    auto* list = shown->historyView();
    ASSERT_TRUE(scheduler.pumpUntil([&] { return list->loader().page() == 1; }));
    settle();
    auto* tree = list->outlineView();
    // Focus is granted by the window system in its own time, so it is waited for and not checked
    // at once.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == tree; }))
        << "the list has no keyboard";

    auto* history = list->model();
    // The two conversations lie on different days, so going from one to the other means crossing a
    // heading.
    const auto first = history->index(0, 0, history->index(0, 0));
    const auto second = history->index(0, 0, history->index(1, 0));
    const struct {
        Qt::Key key;
        QModelIndex current;
    } steps[] = {
        // Nothing current: the first Down lands on the newest conversation,
        // not on its day's heading.
        {Qt::Key_Down, first},
        {Qt::Key_Down, second},
        // Nothing below the last: it stays.
        {Qt::Key_Down, second},
        {Qt::Key_Up, first},
        // Above the first is only its heading: it stays.
        {Qt::Key_Up, first},
        {Qt::Key_Down, second},
    };
    for (const auto& step : steps) {
        // Keys go to whichever widget has the focus, not straight to the tree, so a pop-up that
        // lost the keyboard would fail here.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(tree->currentIndex(), step.current) << "after " << step.key;
    }
    // The steps end on the second conversation, so Return must open "yesterday" and close the
    // pop-up.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(shown);
    EXPECT_EQ(model->tabs()->selectTabItem().value()->conversation->id, "yesterday");
}

TEST_F(HistoryViewTest, ThePopUpClosesOnAChoiceAndDropsAPageArrivingAfterItClosed) {
    storeConversation("c1", "2024-05-03 15:00:00", writer, "Hello");
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    auto* button = new QPushButton(QStringLiteral("History"), &window);
    button->setGeometry(250, 160, 24, 24);
    window.show();
    settle();

    // Closed before its first page arrives: the page goes nowhere.
    QPointer<HistoryPopup> closing = HistoryPopup::showFor(*button, services(true));
    ASSERT_TRUE(closing);
    // Showing the pop-up asks for exactly one page, and its job is now parked.
    ASSERT_EQ(held.size(), 1u);
    closing->close();
    settle();
    EXPECT_FALSE(closing);
    // Runs the read after the pop-up is gone. It still posts its result, hence the one pending
    // post, and running that post must not reach into the deleted view.
    held.front()();
    held.clear();
    EXPECT_EQ(scheduler.manual.pendingPosts(), 1u);
    scheduler.manual.runPending();

    // Opened again: a new list from the first page; a choice closes it.
    QPointer<HistoryPopup> shown = HistoryPopup::showFor(*button, services());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), QSize(400, 600));
    EXPECT_TRUE(shown->windowFlags() & Qt::Popup);
    // The expected place comes from the placement function itself, so this checks that the pop-up
    // uses it with the button's screen position, its 24 by 24 size and the free screen area, not
    // what the function computes.
    const QRect expected = [&] {
        const QPoint topLeft = button->mapToGlobal(QPoint(0, 0));
        const QRect area = button->screen()->availableGeometry();
        const auto placed =
            historyPopupPlacement({topLeft.x(), topLeft.y(), 24, 24},
                                  {area.x(), area.y(), area.width(), area.height()}, 400, 600);
        return QRect(placed.x, placed.y, placed.width, placed.height);
    }();
    // Placed by its outer edge, whatever frame the platform adds.
    const QMargins frame = shown->windowHandle()->frameMargins();
    // geometry() leaves out the window frame, so the margins are taken off to get the outer
    // corner: contents at (101, 51) in a frame of 1 give (100, 50).
    EXPECT_EQ(shown->geometry().topLeft() - QPoint(frame.left(), frame.top()), expected.topLeft());
    auto* list = shown->historyView();
    ASSERT_TRUE(scheduler.pumpUntil([&] { return list->loader().page() == 1; }));
    settle();
    for (const bool dark : {false, true}) {
        test::ScopedApplicationPalette palette(dark ? test::darkPalette() : test::lightPalette());
        settle();
        test::saveScreenshot(*shown, dark ? QStringLiteral("history-popup-dark")
                                          : QStringLiteral("history-popup-light"));
    }
    auto* history = list->model();
    const auto row = history->index(0, 0, history->index(0, 0));
    QTest::mouseClick(list->outlineView()->viewport(), Qt::LeftButton, {},
                      list->outlineView()->visualRect(row).center());
    settle();
    EXPECT_FALSE(shown);
    EXPECT_EQ(model->tabs()->selectTabItem().value()->conversation->id, "c1");
}

}  // namespace
}  // namespace morlane
