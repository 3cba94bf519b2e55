/*
 * Drives the horizontal strip of assistants with simulated mouse clicks and pixel checks, covering
 * item widths, icons, deletion, selection colors and edge fading. The fixture's callbacks append
 * the ids the strip reports to two lists, so a test clicks a spot, lets events run and compares
 * those lists. Positions come from the strip itself in viewport coordinates, and the pixel tests
 * map them to the outer widget before reading a screenshot. A change of items, palette or scroll
 * position needs settle() before anything is measured.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <string>

#include "library/ChatPromptItemDelegate.h"
#include "library/ChatPromptItemsView.h"
#include "library/PromptItemsModel.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/Contrast.h"

namespace morlane::test {
namespace {

ChatAssistant named(const std::string& id, const std::string& name) {
    ChatAssistant a;
    a.id = id;
    a.name = name;
    a.instructions = "x";
    return a;
}

// The strip starts with three rows: 0 is the default assistant, 1 is p1 and 2 is p2. Tests address
// rows by these numbers, so reordering the list in SetUp changes what they click.
class ChatPromptItemsViewTest : public LibraryFixture {
protected:
    void SetUp() override {
        view = std::make_unique<ChatPromptItemsView>(bundle, nullptr, &alerts);
        view->resize(460, ChatPromptItemsView::kHeight);
        view->onTapItem = [this](const ChatAssistant& a) { tapped.push_back(a.id); };
        view->onDeleteItem = [this](const ChatAssistant& a) { deleted.push_back(a.id); };
        view->setItems({ChatAssistant::defaultAssistant(bundle), named("p1", "Poet"),
                        named("p2", "Translator")});
        view->show();
        settle();
    }
    void TearDown() override {
        // The strip has to go first: its callbacks write to tapped and deleted. Members are
        // destroyed in reverse order, so without this reset both lists would die before the view
        // that can still call into them.
        view.reset();
        settle();
    }
    // The point is in viewport coordinates, as itemRect() and closeButtonRect() return them, and
    // it alone decides which item is hit.
    void press(int row, QPoint at) {
        QTest::mouseClick(view->collectionView()->viewport(), Qt::LeftButton, {}, at);
        settle();
        (void)row;
    }
    // The share of pixels of the close button's square that are darker or
    // lighter than the background by a margin: how strongly it is drawn.
    double closeInk(const QImage& shot, int row) {
        // The button's rectangle is relative to the viewport while the shot covers the whole view,
        // so it is shifted by the viewport's offset inside the view.
        const QRect close = view->closeButtonRect(row).translated(
            view->collectionView()->viewport()->mapTo(view.get(), QPoint()));
        const QColor back = shot.pixelColor(close.topLeft() - QPoint(3, 0));
        int inked = 0;
        for (int y = close.top(); y <= close.bottom(); ++y)
            for (int x = close.left(); x <= close.right(); ++x) {
                const QColor c = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
                // The comparison adds 0 or 1. Lightness runs from 0 to 255, so on a background of
                // 240 a pixel counts once it falls below 180.
                inked += std::abs(c.lightness() - back.lightness()) > 60;
            }
        return double(inked) / (close.width() * close.height());
    }

    std::unique_ptr<ChatPromptItemsView> view;
    std::vector<std::string> tapped;
    std::vector<std::string> deleted;
};

// An item is 73 px plus its name, which leaves the name at most 240 - 73 = 167 px before the cap
// applies. Eighty W's are far wider than that, so the long case lands on the cap, while an empty
// name leaves the bare 73.
TEST_F(ChatPromptItemsViewTest, ItemsAreAsWideAsTheirNameAt12PxPlus73UpTo240) {
    QFont font = view->collectionView()->font();
    // The expected width is measured with the list's own font family, so the test does not depend
    // on which fonts are installed.
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    struct Case {
        const char* name;
        std::string title;
        int expected;
    };
    const Case cases[] = {
        {"empty", "", 73},
        {"short", "Poet", int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Poet")))) + 73},
        {"long", std::string(80, 'W'), 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->setItems({named("x", c.title)});
        settle();
        EXPECT_EQ(view->itemRect(0).width(), c.expected);
    }
}

TEST_F(ChatPromptItemsViewTest, AnAssistantWithoutItsIconShowsTheBundledOne) {
    auto withIcon = named("p3", "Painter");
    withIcon.tabIcon = icon("brush");
    view->setItems({named("p1", "Poet"), withIcon});
    const auto* model = view->collectionView()->model();
    EXPECT_EQ(model->index(0, 0).data(PromptItemsModel::iconUrlRole).toString(),
              QStringLiteral("file:///bundle/icon-chatgpt.png"));
    EXPECT_EQ(model->index(1, 0).data(PromptItemsModel::iconUrlRole).toString(),
              QStringLiteral("https://cdn.example/brush.png"));
}

TEST_F(ChatPromptItemsViewTest, AClickHandsTheAssistantOverForEditing) {
    // Both points keep clear of the close button: one lies 20 px left of the center, the other 12
    // px in from the top left corner. Row 2 goes first, so the ids must arrive in click order and
    // not in row order.
    press(2, view->itemRect(2).center() - QPoint(20, 0));
    press(1, view->itemRect(1).topLeft() + QPoint(12, 12));
    EXPECT_EQ(tapped, (std::vector<std::string>{"p2", "p1"}));
    EXPECT_TRUE(deleted.empty());
}

TEST_F(ChatPromptItemsViewTest, TheCloseButtonDeletesOnlyAfterConfirmation) {
    struct Case {
        const char* name;
        int row;
        AlertButton answer;
        std::vector<std::string> deleted;
        std::size_t alerts;
    };
    const Case cases[] = {
        {"cancelled", 1, AlertButton::cancel, {}, 1},
        {"confirmed", 2, AlertButton::delete_, {"p2"}, 1},
        {"the default assistant's button does nothing", 0, AlertButton::delete_, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lists collect across clicks, so they are emptied before each case. tapped is left
        // alone: one stray tap would fail the case it happens in and those after it.
        deleted.clear();
        alerts.asked.clear();
        alerts.answer = c.answer;
        press(c.row, view->closeButtonRect(c.row).center());
        EXPECT_EQ(deleted, c.deleted);
        // Builds the question repeated as often as it should be asked; a count of 0 gives an empty
        // list, meaning no alert at all.
        EXPECT_EQ(alerts.asked,
                  std::vector<std::string>(c.alerts, "Are you sure you want to delete?"));
        EXPECT_TRUE(tapped.empty()) << "a close press selects nothing";
        EXPECT_EQ(view->items().size(), 3u) << "the strip keeps its list";
    }
}

TEST_F(ChatPromptItemsViewTest, SelectionAndTheDisabledCloseButtonShowInBothSchemes) {
    // Selects row 1, which leaves rows 0 and 2 as unselected items to compare with.
    press(1, view->itemRect(1).center() - QPoint(20, 0));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ScopedApplicationPalette palette(dark ? darkPalette() : lightPalette());
        settle();
        QImage shot;
        saveScreenshot(
            *view,
            dark ? QStringLiteral("assistant_strip_dark") : QStringLiteral("assistant_strip_light"),
            &shot);
        // Reads an item's fill 5 px inside its left edge at half height. The point is in logical
        // pixels, so it is scaled to the pixels of the shot.
        const auto background = [&](int row) {
            const QPoint at = view->collectionView()->viewport()->mapTo(
                view.get(),
                view->itemRect(row).topLeft() + QPoint(5, view->itemRect(row).height() / 2));
            return shot.pixelColor(at * shot.devicePixelRatio());
        };
        EXPECT_NE(background(1), background(2)) << "the selected item stands out";
        EXPECT_EQ(background(0), background(2));
        // Both rows are unselected, so the fill does not distort the comparison. With 0.2 of row
        // 2's square inked, row 0 must stay below 0.1; if row 2 showed no ink at all, the strict
        // comparison would fail too.
        EXPECT_LT(closeInk(shot, 0), closeInk(shot, 2) / 2) << "the default's close is faint";
    }
}

// A strip longer than its view fades into the window at the edge it runs
// on past, and shows its items plainly at an edge where it ends.
TEST_F(ChatPromptItemsViewTest, TheStripFadesOutOnlyWhereMoreOfItLies) {
    std::vector<ChatAssistant> many{ChatAssistant::defaultAssistant(bundle)};
    for (int i = 0; i < 10; ++i)
        many.push_back(named("m" + std::to_string(i), "Assistant number " + std::to_string(i)));
    view->setItems(many);
    settle();
    QListView* list = view->collectionView();
    QScrollBar* bar = list->horizontalScrollBar();
    // With a maximum of 0 the strip would be at both of its ends at once and the edge checks below
    // would mean nothing, so the test stops here.
    ASSERT_GT(bar->maximum(), 0) << "the strip must run past its view";
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ScopedApplicationPalette palette(dark ? darkPalette() : lightPalette());
        settle();
        const QColor window = view->palette().color(QPalette::Window);
        // The strongest contrast to the window down one column of the list.
        const auto column = [&](int x) {
            // Grabs anew on each call, so the result follows the current scroll position, provided
            // settle() ran after the bar was moved.
            const QImage shot = view->grab().toImage();
            const QPoint top = list->viewport()->mapTo(view.get(), QPoint(x, 0));
            // 1 is the lowest contrast ratio there is, reached by two equal colors. A column that
            // has faded fully into the window therefore stays at about 1.
            double strongest = 1;
            for (int y = 0; y < list->viewport()->height(); ++y)
                strongest =
                    std::max(strongest, contrastRatio(shot.pixelColor(top + QPoint(0, y)), window));
            return strongest;
        };
        const int right = list->viewport()->width() - 1;
        bar->setValue(bar->minimum());
        settle();
        EXPECT_LT(column(right), 1.05) << "the cut item shows at the right edge";
        EXPECT_GT(column(10), 1.1) << "the first item is faded though nothing lies before it";
        // Halfway along, items are cut off on both sides, so both edges must fade at the same
        // time.
        bar->setValue(bar->maximum() / 2);
        settle();
        EXPECT_LT(column(right), 1.05);
        EXPECT_LT(column(0), 1.05) << "the cut item shows at the left edge";
        bar->setValue(bar->maximum());
        settle();
        // At the far end the strip still continues to the left, so that edge stays faded.
        EXPECT_LT(column(0), 1.05);
        saveScreenshot(*view, dark ? QStringLiteral("assistant_strip_scrolled_dark")
                                   : QStringLiteral("assistant_strip_scrolled_light"));
    }
}

}  // namespace
}  // namespace morlane::test
