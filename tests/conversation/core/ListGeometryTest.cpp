#include "conversation/core/ListGeometry.h"

#include <gtest/gtest.h>

namespace morlane {
namespace {

TEST(ListGeometryTest, OffsetsFollowHeightsAndTheGap) {
    ListGeometry geometry(5);
    geometry.reset({100, 40, 60});
    EXPECT_EQ(geometry.top(0), 0);
    EXPECT_EQ(geometry.top(1), 105);
    EXPECT_EQ(geometry.top(2), 150);
    EXPECT_EQ(geometry.total(), 210);

    struct Change {
        const char* name;
        std::function<void()> apply;
        std::vector<double> tops;
        double total;
    };
    const std::vector<Change> changes = {
        {"a row grows", [&] { geometry.setHeight(1, 90); }, {0, 105, 200}, 260},
        {"a row inserted first", [&] { geometry.insert(0, 20); }, {0, 25, 130, 225}, 285},
        {"a row moved last", [&] { geometry.move(0, 3); }, {0, 105, 200, 265}, 285},
        {"a row removed", [&] { geometry.remove(1); }, {0, 105, 170}, 190},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        ASSERT_EQ(geometry.rowCount(), change.tops.size());
        for (std::size_t row = 0; row < change.tops.size(); ++row)
            EXPECT_EQ(geometry.top(row), change.tops[row]) << "row " << row;
        EXPECT_EQ(geometry.total(), change.total);
    }
}

TEST(ListGeometryTest, RowsInViewWithTheirMargin) {
    ListGeometry geometry(0);
    geometry.reset(std::vector<double>(1000, 50));  // rows at 0, 50, 100, ...
    struct Case {
        double offset, viewport, margin;
        ListGeometry::Range rows;
    };
    const std::vector<Case> cases = {
        {0, 200, 0, {0, 5}},  // the row starting at the bottom edge counts
        {0, 199, 0, {0, 4}},
        {25, 100, 0, {0, 3}},            // partly shown rows at both ends
        {1000, 200, 100, {18, 27}},      // widened both ways
        {0, 200, 100, {0, 7}},           // no rows above the first
        {49900, 200, 100, {996, 1000}},  // none below the last
        {0, 0, 100, {0, 0}},             // no viewport, no rows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.viewport << " " << c.margin);
        EXPECT_EQ(geometry.visibleRows(c.offset, c.viewport, c.margin), c.rows);
    }
    EXPECT_EQ(ListGeometry().visibleRows(0, 100, 10), ListGeometry::Range{});
}

TEST(ListGeometryTest, TheAnchorRowKeepsItsPlaceWhenRowsAboveChange) {
    ListGeometry geometry(5);
    geometry.reset({100, 100, 100, 100, 100});
    const double viewport = 150;
    const double offset = 230;  // 20 into row 2 (top 210)
    const auto anchor = ScrollAnchor::at(geometry, offset);
    EXPECT_EQ(anchor.row, 2u);
    EXPECT_EQ(anchor.intoRow, 20);

    geometry.setHeight(0, 300);  // measured taller than its estimate
    EXPECT_EQ(anchor.offset(geometry, viewport), 430);
    geometry.setHeight(3, 10);  // a row below changes nothing above
    EXPECT_EQ(anchor.offset(geometry, viewport), 430);

    // Rows shrinking under the anchor clamp it to the end of the list.
    geometry.reset({10, 10, 10});
    EXPECT_EQ(anchor.offset(geometry, viewport), 0);
    geometry.reset({100, 100, 100});
    EXPECT_EQ(anchor.offset(geometry, viewport), 160);  // the end: 310 - 150
}

}  // namespace
}  // namespace morlane
