#include "shell/PageTabContainer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <string>
#include <vector>

#include "ShellEngineFixture.h"
#include "engine/ChatTabs.h"

namespace morlane {
namespace {

class PageTabContainerTest : public test::ShellEngineFixture {
protected:
    void SetUp() override {
        ShellEngineFixture::SetUp();
        container = std::make_unique<PageTabContainer>(*appStore, [this](const PageBarItem& tab) {
            ++made;
            auto* page = new QLabel(QString::fromStdString(tab.prompt.name));
            page->setObjectName(QString::fromStdString(tab.id));
            return page;
        });
    }
    void TearDown() override {
        container.reset();
        ShellEngineFixture::TearDown();
    }

    std::string shown() const {
        auto* page = qobject_cast<QLabel*>(container->currentWidget());
        return page ? page->text().toStdString() : std::string();
    }

    std::unique_ptr<PageTabContainer> container;
    int made = 0;
};

// The pages shown and hidden, in order ("+Two", "-One").
class ShowsAndHides final : public QObject {
public:
    void watch(QWidget* page) { page->installEventFilter(this); }
    std::vector<std::string> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* page = qobject_cast<QLabel*>(watched);
        if (page && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
            seen.push_back((event->type() == QEvent::Show ? "+" : "-") +
                           page->text().toStdString());
        return false;
    }
};

TEST_F(PageTabContainerTest, OnePagePerTabKeptWhileTheTabIsListed) {
    const auto one = makeTab("One");
    const auto two = makeTab("Two");
    model->tabs()->addTabItem(one);
    settle();
    QPointer<QWidget> firstPage = container->page(one.id);
    model->tabs()->addTabItem(two);
    settle();
    EXPECT_EQ(made, 2);
    EXPECT_EQ(container->page(one.id), firstPage.data());
    EXPECT_EQ(shown(), "Two");
    EXPECT_EQ(container->count(), 2);

    model->tabs()->selectTab(one);
    settle();
    EXPECT_EQ(shown(), "One");

    // Closing the selected tab shows the next one and lets its page go.
    model->tabs()->removeTabItem(one);
    settle();
    EXPECT_TRUE(firstPage.isNull());
    EXPECT_EQ(shown(), "Two");
    EXPECT_EQ(container->count(), 1);

    // The same id opened again gets a new page.
    model->tabs()->addTabItem(one);
    settle();
    EXPECT_EQ(made, 3);
    EXPECT_NE(container->page(one.id), nullptr);
    EXPECT_EQ(shown(), "One");
}

// A page puts its reply views back when it is hidden; the page shown in its
// place takes them, rather than new ones, only if the closed page was
// hidden first. Closing the selected tab, first, in the middle or last.
TEST_F(PageTabContainerTest, AClosedTabsPageIsHiddenBeforeTheNextOneShows) {
    struct Case {
        int closed;
        int shown;
    };
    const std::vector<Case> cases = {{0, 1}, {1, 2}, {2, 1}};
    container->show();
    model->tabs()->addTabItem(makeTab("Before"));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "closed " << c.closed);
        const std::vector<PageBarItem> tabs = {makeTab("A"), makeTab("B"), makeTab("C")};
        for (const auto& tab : tabs) model->tabs()->addTabItem(tab);
        model->tabs()->selectTab(tabs[static_cast<std::size_t>(c.closed)]);
        settle();
        ShowsAndHides events;
        for (const auto& tab : tabs) events.watch(container->page(tab.id));
        model->tabs()->removeTabItem(tabs[static_cast<std::size_t>(c.closed)]);
        settle();
        const std::string closed = tabs[static_cast<std::size_t>(c.closed)].prompt.name;
        const std::string next = tabs[static_cast<std::size_t>(c.shown)].prompt.name;
        ASSERT_FALSE(events.seen.empty());
        EXPECT_EQ(events.seen.front(), "-" + closed) << testing::PrintToString(events.seen);
        EXPECT_EQ(std::count(events.seen.begin(), events.seen.end(), "+" + closed), 0)
            << testing::PrintToString(events.seen);
        EXPECT_EQ(shown(), next);
        for (const auto& tab : tabs) model->tabs()->removeTabItem(tab);
        settle();
    }
}

TEST_F(PageTabContainerTest, SelectionsOfTabsNotListedChangeNothing) {
    model->tabs()->addTabItem(makeTab("One"));
    model->tabs()->addTabItem(makeTab("Two"));
    settle();
    model->tabs()->selectTab(makeTab("Stray"));
    settle();
    EXPECT_EQ(shown(), "Two");
    EXPECT_EQ(container->book().currentIndex(), 1u);
}

TEST_F(PageTabContainerTest, ClosingTheLastSelectedTabShowsTheOneBefore) {
    const auto one = makeTab("One");
    const auto two = makeTab("Two");
    const auto three = makeTab("Three");
    for (const auto& tab : {one, two, three}) model->tabs()->addTabItem(tab);
    settle();
    model->tabs()->removeTabItem(three);
    settle();
    EXPECT_EQ(shown(), "Two");
    EXPECT_EQ(container->book().currentIndex(), 1u);
}

// Every tab closed from every selection, with a tab before them so the
// first of the three is not the first listed: the selection stays, or
// passes to the next tab (the one before when the last one closes), and
// the closed tab's page goes.
TEST_F(PageTabContainerTest, ClosingAnyTabFromAnySelectionShowsTheTabTheEngineSelects) {
    struct Case {
        int selected;
        int closed;
        int shown;
    };
    const std::vector<Case> cases = {{0, 0, 1}, {0, 1, 0}, {0, 2, 0}, {1, 0, 1}, {1, 1, 2},
                                     {1, 2, 1}, {2, 0, 2}, {2, 1, 2}, {2, 2, 1}};
    model->tabs()->addTabItem(makeTab("Before"));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.selected << ", closed " << c.closed);
        const std::vector<PageBarItem> tabs = {makeTab("A"), makeTab("B"), makeTab("C")};
        for (const auto& tab : tabs) model->tabs()->addTabItem(tab);
        settle();
        model->tabs()->selectTab(tabs[static_cast<std::size_t>(c.selected)]);
        settle();
        QPointer<QWidget> closedPage = container->page(tabs[static_cast<std::size_t>(c.closed)].id);
        model->tabs()->removeTabItem(tabs[static_cast<std::size_t>(c.closed)]);
        settle();
        const PageBarItem& expected = tabs[static_cast<std::size_t>(c.shown)];
        EXPECT_EQ(model->tabs()->selectTabItem().value()->id, expected.id);
        EXPECT_EQ(container->currentWidget(), container->page(expected.id));
        EXPECT_NE(container->currentWidget(), nullptr);
        EXPECT_TRUE(closedPage.isNull());
        EXPECT_EQ(container->count(), 3);
        for (const auto& tab : tabs) model->tabs()->removeTabItem(tab);
        settle();
        EXPECT_EQ(container->count(), 1);
        EXPECT_EQ(shown(), "Before");
    }
}

}  // namespace
}  // namespace morlane
