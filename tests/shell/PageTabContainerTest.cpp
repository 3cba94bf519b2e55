#include "shell/PageTabContainer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

#include "ShellEngineFixture.h"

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

TEST_F(PageTabContainerTest, OnePagePerTabKeptWhileTheTabIsListed) {
    const auto one = makeTab("One");
    const auto two = makeTab("Two");
    model->addTabItem(one);
    settle();
    QPointer<QWidget> firstPage = container->page(one.id);
    model->addTabItem(two);
    settle();
    EXPECT_EQ(made, 2);
    EXPECT_EQ(container->page(one.id), firstPage.data());
    EXPECT_EQ(shown(), "Two");
    EXPECT_EQ(container->count(), 2);

    model->selectTab(one);
    settle();
    EXPECT_EQ(shown(), "One");

    // Closing the selected tab shows the next one and lets its page go.
    model->removeTabItem(one);
    settle();
    EXPECT_TRUE(firstPage.isNull());
    EXPECT_EQ(shown(), "Two");
    EXPECT_EQ(container->count(), 1);

    // The same id opened again gets a new page.
    model->addTabItem(one);
    settle();
    EXPECT_EQ(made, 3);
    EXPECT_NE(container->page(one.id), nullptr);
    EXPECT_EQ(shown(), "One");
}

TEST_F(PageTabContainerTest, SelectionsOfTabsNotListedChangeNothing) {
    model->addTabItem(makeTab("One"));
    model->addTabItem(makeTab("Two"));
    settle();
    model->selectTab(makeTab("Stray"));
    settle();
    EXPECT_EQ(shown(), "Two");
    EXPECT_EQ(container->book().currentIndex(), 1u);
}

TEST_F(PageTabContainerTest, ClosingTheLastSelectedTabShowsTheOneBefore) {
    const auto one = makeTab("One");
    const auto two = makeTab("Two");
    const auto three = makeTab("Three");
    for (const auto& tab : {one, two, three}) model->addTabItem(tab);
    settle();
    model->removeTabItem(three);
    settle();
    EXPECT_EQ(shown(), "Two");
    EXPECT_EQ(container->book().currentIndex(), 1u);
}

}  // namespace
}  // namespace morlane
