#include "conversation/MessageListView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <functional>
#include <set>

#include "tests/support/qt/Screenshots.h"

namespace morlane {
namespace {

// A cell that measures its row as the row's "true" height, unless the row
// is still unmeasured (height 0), like a reply whose page has not rendered.
class TestCell final : public ListCell {
public:
    using ListCell::ListCell;
    int measuredHeight() const override { return measured; }
    void show(std::size_t row, int height) {
        shownRow = row;
        setMeasured(height);
    }
    void setMeasured(int height) {
        if (height == measured) return;
        measured = height;
        emit heightChanged();
    }
    std::size_t shownRow = 0;
    int measured = 0;
};

// Rows of two kinds (even and odd), estimated at 40 px, measured at their
// own height.
class TestRows final : public ListRows {
public:
    explicit TestRows(std::vector<int> heights) : heights(std::move(heights)) {}
    std::size_t rowCount() const override { return heights.size(); }
    int kind(std::size_t row) const override { return static_cast<int>(row % 2); }
    double estimatedHeight(std::size_t, int) const override { return 40; }
    ListCell* makeCell(int kind, QWidget* parent) override {
        ++made[kind];
        return new TestCell(parent);
    }
    void configure(ListCell& cell, std::size_t row) override {
        static_cast<TestCell&>(cell).show(row, heights[row]);
    }
    void recycle(ListCell& cell, std::size_t row) override {
        recycled.insert(row);
        static_cast<TestCell&>(cell).measured = 0;
    }
    std::vector<int> heights;
    std::map<int, int> made;
    std::set<std::size_t> recycled;
};

class MessageListViewTest : public ::testing::Test {
protected:
    void open(std::vector<int> heights) {
        // The list lets go of the old rows before they go.
        auto next = std::make_unique<TestRows>(std::move(heights));
        list.resize(400, 300);
        list.show();
        list.setRows(next.get());
        rows = std::move(next);
    }
    // The cell showing a row, null when the row has none.
    TestCell* cellOf(std::size_t row) {
        const auto found = list.liveCells().find(row);
        return found == list.liveCells().end() ? nullptr : static_cast<TestCell*>(found->second);
    }
    void scrollTo(int offset) { list.verticalScrollBar()->setValue(offset); }

    std::unique_ptr<TestRows> rows;
    MessageListView list;
};

TEST_F(MessageListViewTest, CellsOnlyForRowsInViewWhateverTheLength) {
    std::map<std::size_t, std::size_t> cellsFor;
    for (std::size_t count : {100u, 1000u}) {
        open(std::vector<int>(count, 60));
        scrollTo(count * 65 / 2);  // the middle
        cellsFor[count] = list.liveCells().size();
        for (const auto& [row, cell] : list.liveCells())
            EXPECT_EQ(static_cast<TestCell*>(cell)->shownRow, row);
    }
    EXPECT_EQ(cellsFor[100], cellsFor[1000]);
    // A screenful (300 px) plus one above and one below, in rows of 65 px.
    EXPECT_LE(cellsFor[1000], 900u / 65 + 3);
}

TEST_F(MessageListViewTest, ScrollingReusesCellsOfTheSameKind) {
    open(std::vector<int>(500, 60));
    scrollTo(250 * 65);  // rows in view and a margin on both sides
    const auto madeInTheMiddle = list.cellCount();
    for (int offset = 0; offset <= 500 * 65; offset += 90) scrollTo(offset);
    // A row more or less of a kind at the edges of the margin, no more.
    EXPECT_LE(list.cellCount(), madeInTheMiddle + 2);
    EXPECT_GT(rows->recycled.size(), 400u);
    // Every row in view shows in a cell of its kind at its place.
    for (const auto& [row, cell] : list.liveCells()) {
        EXPECT_EQ(static_cast<TestCell*>(cell)->shownRow, row);
        EXPECT_EQ(cell->y(), static_cast<int>(list.geometry().top(row)) - list.offset());
        EXPECT_EQ(cell->height(), 60);
    }
}

TEST_F(MessageListViewTest, TheFirstRowInViewKeepsItsPlaceWhenARowAboveGrows) {
    open(std::vector<int>(200, 60));
    scrollTo(3000);
    const std::size_t first = list.geometry().rowAt(list.offset());
    const int placeBefore = cellOf(first)->y();
    // A row above the view, still with a cell in the margin, grows.
    const std::size_t above = first - 2;
    ASSERT_NE(cellOf(above), nullptr);
    cellOf(above)->setMeasured(260);
    EXPECT_EQ(cellOf(first)->y(), placeBefore);
    EXPECT_EQ(list.geometry().height(above), 260);
}

TEST_F(MessageListViewTest, FollowingKeepsTheEndInViewAsTheLastRowGrows) {
    struct Case {
        const char* name;
        bool following;
        bool atEnd;
    };
    for (const auto& c :
         {Case{"following at the end", true, true}, Case{"not following", false, true},
          Case{"following but scrolled up", true, false}}) {
        SCOPED_TRACE(c.name);
        open(std::vector<int>(50, 60));
        list.setFollowing(c.following);
        const int end = list.verticalScrollBar()->maximum();
        scrollTo(c.atEnd ? end : end - 400);
        const int before = list.offset();
        auto* last = cellOf(49);
        if (!last) {
            rows->heights[49] = 400;
            list.rowChanged(49);
        } else {
            last->setMeasured(400);
        }
        const bool showsEnd = list.offset() == list.verticalScrollBar()->maximum();
        EXPECT_EQ(showsEnd, c.following && c.atEnd);
        if (!(c.following && c.atEnd)) {
            EXPECT_EQ(list.offset(), before);
        }
    }
}

TEST_F(MessageListViewTest, InsertedAndRemovedRowsMoveTheRowsBelow) {
    open({60, 60, 60});
    rows->heights.insert(rows->heights.begin() + 1, 100);
    list.rowInserted(1);
    EXPECT_EQ(cellOf(1)->shownRow, 1u);
    EXPECT_EQ(cellOf(2)->y(), 60 + 5 + 100 + 5);
    rows->heights.erase(rows->heights.begin());
    list.rowRemoved(0);
    EXPECT_EQ(list.geometry().rowCount(), 3u);
    EXPECT_EQ(cellOf(0)->measuredHeight(), 100);
    EXPECT_EQ(cellOf(1)->y(), 105);
}

TEST_F(MessageListViewTest, AParkedListHoldsNoCellsAndKeepsItsPlace) {
    open(std::vector<int>(100, 60));
    scrollTo(2000);
    const int place = list.offset();  // rows measured on the way moved it
    list.park();
    EXPECT_TRUE(list.liveCells().empty());
    EXPECT_EQ(list.cellCount(), 0u) << "a parked list keeps no cells waiting either";
    EXPECT_EQ(list.offset(), place);
    list.unpark();
    EXPECT_FALSE(list.liveCells().empty());
    EXPECT_EQ(list.offset(), place);
}

}  // namespace
}  // namespace morlane
