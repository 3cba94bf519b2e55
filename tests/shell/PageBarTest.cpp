#include "shell/PageBar.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "ShellEngineFixture.h"
#include "engine/ChatTabs.h"
#include "shell/PageBarCell.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/NamedColors.h"

namespace morlane {
namespace {

class PageBarTest : public test::ShellEngineFixture {
protected:
    void SetUp() override {
        ShellEngineFixture::SetUp();
        bar = std::make_unique<PageBar>(*appStore);
        bar->resize(520, 36);
        bar->show();
    }
    void TearDown() override {
        bar.reset();
        ShellEngineFixture::TearDown();
    }

    std::vector<std::string> shownNames() const {
        std::vector<std::string> names;
        for (auto* cell : bar->cells())
            names.push_back(
                cell->findChild<QLabel*>(QStringLiteral("nameLabel"))->text().toStdString());
        return names;
    }
    // Settles, then lets tabs finish growing in or shrinking away.
    void settleAnimations() {
        settle();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isAnimating(); }, 2000));
        settle();
    }
    std::vector<bool> highlighted() const {
        std::vector<bool> out;
        for (auto* cell : bar->cells()) out.push_back(cell->isSelected());
        return out;
    }

    std::unique_ptr<PageBar> bar;
};

TEST(PageBarCellWidth, TitlesArePaddedAndCapped) {
    QFont twelve;
    twelve.setPointSizeF(12);
    const QString mid = QStringLiteral("Translator");
    const int midWidth = static_cast<int>(std::ceil(QFontMetricsF(twelve).horizontalAdvance(mid)));
    struct Case {
        QString title;
        int width;
    };
    for (const auto& c : {Case{QString(), 73}, Case{mid, midWidth + 73},
                          Case{QString(200, QLatin1Char('W')), 240}}) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(PageBarCell::pageWidth(c.title), c.width);
    }
}

TEST_F(PageBarTest, MirrorsTheEnginesTabsAndSelection) {
    const auto first = makeTab("First");
    const auto second = makeTab("Second");
    const auto third = makeTab("Third");
    model->tabs()->addTabItem(first);
    model->tabs()->addTabItem(second);
    model->tabs()->addTabItem(third);
    settleAnimations();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(highlighted(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(bar->currentIndex(), 2);
    auto* secondCell = bar->cells()[1];

    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> names;
        std::vector<bool> selected;
    };
    const std::vector<Step> steps = {
        {"a click selects through the engine",
         [&] { QTest::mouseClick(bar->cells()[0], Qt::LeftButton); },
         {"First", "Second", "Third"},
         {true, false, false}},
        {"closing another tab reselects the selected one",
         [&] { model->tabs()->removeTabItem(third); },
         {"First", "Second"},
         {true, false}},
        {"closing the selected tab selects the next",
         [&] { bar->cells()[0]->findChild<QToolButton*>(QStringLiteral("closeButton"))->click(); },
         {"Second"},
         {true}},
        {"a selection outside the list changes nothing",
         [&] { model->tabs()->selectTab(makeTab("Stray")); },
         {"Second"},
         {true}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        settleAnimations();
        EXPECT_EQ(shownNames(), step.names);
        EXPECT_EQ(highlighted(), step.selected);
    }
    // The remaining cell is the one made for its tab at first.
    EXPECT_EQ(bar->cells()[0], secondCell);
}

// A tab closed while it still grows in, and one closed twice (its close
// button pressed again while it shrinks away): each goes once and the
// highlight ends on the tab the engine selects.
TEST_F(PageBarTest, ATabClosedWhileItGrowsInOrShrinksAwayGoesOnce) {
    const auto first = makeTab("First");
    model->tabs()->addTabItem(first);
    settleAnimations();

    const auto growing = makeTab("Growing");
    model->tabs()->addTabItem(growing);
    settle();
    ASSERT_TRUE(bar->isAnimating());
    QPointer<PageBarCell> growingCell = bar->cells().back();
    growingCell->findChild<QToolButton*>(QStringLiteral("closeButton"))->click();
    settle();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"First"}));
    EXPECT_EQ(highlighted(), (std::vector<bool>{true}));

    const auto shrinking = makeTab("Shrinking");
    model->tabs()->addTabItem(shrinking);
    settleAnimations();
    QPointer<PageBarCell> shrinkingCell = bar->cells().back();
    auto* close = shrinkingCell->findChild<QToolButton*>(QStringLiteral("closeButton"));
    close->click();
    settle();
    ASSERT_FALSE(shrinkingCell.isNull()) << "a closed tab shrinks away on screen";
    close->click();
    settleAnimations();
    EXPECT_TRUE(growingCell.isNull());
    EXPECT_TRUE(shrinkingCell.isNull());
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"First"}));
    EXPECT_EQ(highlighted(), (std::vector<bool>{true}));
    EXPECT_EQ(model->tabs()->tabItems().value().size(), 1u);
    EXPECT_EQ(model->tabs()->selectTabItem().value()->id, first.id);
}

TEST_F(PageBarTest, TheSelectedTabIsCentredAndHighlighted) {
    for (int i = 0; i < 12; ++i)
        model->tabs()->addTabItem(makeTab("Assistant " + std::to_string(i)));
    settle();
    model->tabs()->selectTab(model->tabs()->tabItems().value()[6]);
    settleAnimations();
    auto* cell = bar->cells()[6];
    auto* scroll = bar->findChild<QScrollArea*>(QStringLiteral("scrollView"));
    const int centre = cell->geometry().center().x() - scroll->horizontalScrollBar()->value();
    EXPECT_NEAR(centre, scroll->viewport()->width() / 2, 1);

    for (const auto& [palette, name] :
         {std::pair{test::lightPalette(), QStringLiteral("page-bar-light")},
          std::pair{test::darkPalette(), QStringLiteral("page-bar-dark")}}) {
        test::ScopedApplicationPalette scheme(palette);
        settle();
        QImage image;
        test::saveScreenshot(*bar, name, &image);
        const QPoint inSelected = cell->mapTo(bar.get(), QPoint(4, cell->height() / 2));
        const QPoint inOther =
            bar->cells()[5]->mapTo(bar.get(), QPoint(4, bar->cells()[5]->height() / 2));
        const qreal dpr = image.devicePixelRatio();
        EXPECT_NE(image.pixelColor(inSelected * dpr), image.pixelColor(inOther * dpr));
    }
}

TEST_F(PageBarTest, ACloseButtonPressedAfterTheBarIsGoneDoesNothing) {
    model->tabs()->addTabItem(makeTab("One"));
    model->tabs()->addTabItem(makeTab("Two"));
    settle();
    auto close = bar->cells()[0]->deleteAction;
    const auto page = bar->cells()[0]->item();
    bar.reset();
    close(page);
    EXPECT_EQ(model->tabs()->tabItems().value().size(), 2u);
}

}  // namespace
}  // namespace morlane
