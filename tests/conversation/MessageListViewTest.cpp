#include "conversation/MessageListView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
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
    void show(int id, int height) {
        shownId = id;
        ++configured;
        setMeasured(height);
    }
    void setMeasured(int height) {
        if (height == measured) return;
        measured = height;
        emit heightChanged();
    }
    int shownId = -1;
    int configured = 0;
    int measured = 0;
    // Called as the cell is given a new size, like a reply whose text wraps
    // anew at a new width and measures itself again there and then.
    std::function<void(TestCell&)> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override {
        ListCell::resizeEvent(event);
        if (onResize) onResize(*this);
    }
};

// Rows of two kinds (even and odd ids), estimated at 40 px, measured at
// their own height. A row is known by its id wherever it moves.
class TestRows final : public ListRows {
public:
    struct Item {
        int id;
        int height;
    };
    explicit TestRows(const std::vector<int>& heights) {
        for (int height : heights) add(items.size(), height);
    }
    // A new row with an id of the given kind.
    Item& add(std::size_t at, int height, std::optional<int> kind = std::nullopt) {
        int id = nextId++;
        if (kind && id % 2 != *kind) id = nextId++;
        return *items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), Item{id, height});
    }
    std::size_t rowCount() const override { return items.size(); }
    int kind(std::size_t row) const override { return items[row].id % 2; }
    double estimatedHeight(std::size_t, int) const override { return 40; }
    ListCell* makeCell(int kind, QWidget* parent) override {
        ++made[kind];
        return new TestCell(parent);
    }
    void configure(ListCell& cell, std::size_t row) override {
        static_cast<TestCell&>(cell).show(items[row].id, items[row].height);
    }
    void recycle(ListCell& cell, std::size_t row) override {
        recycled.insert(row);
        static_cast<TestCell&>(cell).measured = 0;
    }
    void widthChanged() override { ++widthChanges; }
    std::vector<Item> items;
    int nextId = 0;
    std::map<int, int> made;
    std::set<std::size_t> recycled;
    int widthChanges = 0;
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
            EXPECT_EQ(static_cast<TestCell*>(cell)->shownId, rows->items[row].id);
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
        EXPECT_EQ(static_cast<TestCell*>(cell)->shownId, rows->items[row].id);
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

// A cell that measures itself anew while the list places it (its text wraps
// at the new width) gets the height it measured, not the one it was placed
// with.
TEST_F(MessageListViewTest, ACellThatGrowsAsItIsPlacedIsGivenItsNewHeight) {
    open({60, 60, 60});
    TestCell* grows = cellOf(1);
    ASSERT_NE(grows, nullptr);
    grows->onResize = [](TestCell& cell) {
        if (cell.width() <= 380) cell.setMeasured(150);
    };
    list.resize(380, 300);
    EXPECT_EQ(list.geometry().height(1), 150);
    EXPECT_EQ(grows->height(), 150);
    // The row below moved down with it.
    ASSERT_NE(cellOf(2), nullptr);
    EXPECT_EQ(cellOf(2)->y(), int(list.geometry().top(2)) - list.offset());
    EXPECT_GT(cellOf(2)->y(), grows->geometry().bottom());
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
            rows->items[49].height = 400;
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

TEST_F(MessageListViewTest, RowsAddedRemovedOrMovedKeepTheirCellsAndTheReadersPlace) {
    // Each change is made to the rows, then told to the list.
    struct Case {
        const char* name;
        std::function<void(TestRows&, MessageListView&, std::size_t first)> change;
    };
    const auto insert = [](std::size_t at) {
        return [at](TestRows& rows, MessageListView& list, std::size_t first) {
            const std::size_t row = at == SIZE_MAX ? first + 1 : at;
            rows.add(row, 100);
            list.rowInserted(row);
        };
    };
    const auto remove = [](std::size_t at) {
        return [at](TestRows& rows, MessageListView& list, std::size_t first) {
            const std::size_t row = at == SIZE_MAX ? first + 1 : at;
            rows.items.erase(rows.items.begin() + static_cast<std::ptrdiff_t>(row));
            list.rowRemoved(row);
        };
    };
    const auto move = [](std::size_t from, std::size_t to) {
        return [from, to](TestRows& rows, MessageListView& list, std::size_t first) {
            const std::size_t f = from == SIZE_MAX ? first + 1 : from;
            const std::size_t t = to == SIZE_MAX ? first + 3 : to;
            const TestRows::Item item = rows.items[f];
            rows.items.erase(rows.items.begin() + static_cast<std::ptrdiff_t>(f));
            rows.items.insert(rows.items.begin() + static_cast<std::ptrdiff_t>(t), item);
            list.rowMoved(f, t);
        };
    };
    for (const auto& c : {
             Case{"a row added above the view", insert(10)},
             Case{"a row added in view", insert(SIZE_MAX)},
             Case{"a row added at the end", insert(200)},
             Case{"a row removed above the view", remove(10)},
             Case{"a row removed in view", remove(SIZE_MAX)},
             Case{"a row moved from above the view to the end", move(10, 199)},
             Case{"a row moved from the end to above the view", move(199, 10)},
             Case{"a row moved down within the view", move(SIZE_MAX, SIZE_MAX)},
         }) {
        SCOPED_TRACE(c.name);
        open(std::vector<int>(200, 60));
        scrollTo(3000);
        const std::size_t first = list.geometry().rowAt(list.offset());
        const int firstId = rows->items[first].id;
        const int firstPlace = cellOf(first)->y();
        std::map<int, std::pair<TestCell*, int>> before;  // id -> cell, times configured
        for (const auto& [row, cell] : list.liveCells()) {
            auto* test = static_cast<TestCell*>(cell);
            before[test->shownId] = {test, test->configured};
        }

        c.change(*rows, list, first);

        ASSERT_EQ(list.geometry().rowCount(), rows->items.size());
        for (const auto& [row, cell] : list.liveCells()) {
            auto* test = static_cast<TestCell*>(cell);
            EXPECT_EQ(test->shownId, rows->items[row].id) << "row " << row;
            EXPECT_EQ(test->y(), static_cast<int>(list.geometry().top(row)) - list.offset());
            EXPECT_EQ(test->height(), rows->items[row].height);
            // A row that had a cell keeps it, without being shown again.
            if (const auto kept = before.find(test->shownId); kept != before.end()) {
                EXPECT_EQ(test, kept->second.first) << "row " << row;
                EXPECT_EQ(test->configured, kept->second.second) << "row " << row;
            }
        }
        // The row the reader was looking at stays where it was.
        const auto now = std::ranges::find_if(
            rows->items, [&](const TestRows::Item& item) { return item.id == firstId; });
        ASSERT_NE(now, rows->items.end());
        const auto row = static_cast<std::size_t>(now - rows->items.begin());
        ASSERT_NE(cellOf(row), nullptr);
        EXPECT_EQ(cellOf(row)->y(), firstPlace);
    }
}

TEST_F(MessageListViewTest, RowsHearOfANewWidthButNotOfANewHeight) {
    struct Case {
        const char* name;
        bool parked;
        QSize size;
        int told;
    };
    for (const auto& c :
         {Case{"narrower", false, {300, 300}, 1}, Case{"wider", false, {520, 300}, 1},
          Case{"taller only", false, {400, 480}, 0},
          Case{"narrower while parked", true, {300, 300}, 1}}) {
        SCOPED_TRACE(c.name);
        open(std::vector<int>(100, 60));  // laid out 400 wide
        if (c.parked) list.park();
        list.resize(c.size);
        EXPECT_EQ(rows->widthChanges, c.told);
    }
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
