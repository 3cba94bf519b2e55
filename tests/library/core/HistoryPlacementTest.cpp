/*
 * Checks where a 400 by 600 pop-up is put for a given button and screen, as a table of rectangles
 * in which only the top-left corner varies and the size must come back unchanged even when the
 * screen is smaller.
 */
#include "library/core/HistoryPlacement.h"

#include <gtest/gtest.h>

namespace morlane::test {
namespace {

TEST(HistoryPlacementTest, ThePopUpSitsAboveItsButtonAndStaysOnTheScreen) {
    struct Case {
        const char* what;
        ScreenRect button;
        ScreenRect screen;
        ScreenRect expected;
    };
    const ScreenRect screen{0, 0, 1280, 1024};
    const ScreenRect second{1280, 0, 1920, 1080};
    // In the first case x is 700 + 24 - 4 - 400 = 320 and y is 900 - 6 - 600 = 294. Below the
    // button, y is 300 + 24 + 6 = 330. When neither side fits, the screen's bottom decides: 1024 -
    // 600 = 424.
    const Case cases[] = {
        {"room above and to the left", {700, 900, 24, 24}, screen, {320, 294, 400, 600}},
        {"near the left edge", {100, 900, 24, 24}, screen, {0, 294, 400, 600}},
        {"no room above: below the button", {700, 300, 24, 24}, screen, {320, 330, 400, 600}},
        {"no room above or below: pushed up from the bottom",
         {700, 500, 24, 24},
         screen,
         {320, 424, 400, 600}},
        {"on a second screen, near its left edge",
         {1300, 900, 24, 24},
         second,
         {1280, 294, 400, 600}},
        {"a screen smaller than the pop-up keeps its top-left corner",
         {200, 100, 24, 24},
         {0, 0, 300, 400},
         {0, 0, 400, 600}},
        {"a top panel's strip is no room above",
         {700, 630, 24, 24},
         {0, 30, 1280, 994},
         {320, 424, 400, 600}},
        {"just enough room below a top panel",
         {700, 640, 24, 24},
         {0, 30, 1280, 994},
         {320, 34, 400, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto placed = historyPopupPlacement(c.button, c.screen, 400, 600);
        EXPECT_EQ(placed.x, c.expected.x);
        EXPECT_EQ(placed.y, c.expected.y);
        EXPECT_EQ(placed.width, 400);
        EXPECT_EQ(placed.height, 600);
    }
}

}  // namespace
}  // namespace morlane::test
