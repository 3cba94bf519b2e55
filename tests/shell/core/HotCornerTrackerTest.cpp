/*
 * Checks where the hot corners lie and which pointer moves fire. cornerRect places a square in a
 * corner of the screen it is given, and the tracker remembers between moves whether the pointer
 * was inside, so staying there is silent. Setting an option clears that memory.
 */
#include <gtest/gtest.h>

#include "shell/core/HotCornerTracker.h"

namespace morlane {
namespace {

// Position first, then size: the last pixel is 1279, 1023, and y grows downwards.
const ScreenRect screen{0, 0, 1280, 1024};

TEST(HotCornerTracker, EveryCornerIsATenPixelSquareInsideTheScreen) {
    struct Case {
        CornerOption option;
        ScreenPoint in;
        ScreenPoint farIn;
        ScreenPoint justOut;
    };
    // The squares include their first pixel and stop before the end. At the top right x runs from
    // 1280 - 10 = 1270 to 1279, so 1269 is out; at the bottom y runs from 1014 to 1023, so 1013 is
    // out.
    const Case cases[] = {
        {CornerOption::topLeft, {0, 0}, {9, 9}, {10, 0}},
        {CornerOption::topRight, {1279, 0}, {1270, 9}, {1269, 0}},
        {CornerOption::bottomLeft, {0, 1023}, {9, 1014}, {0, 1013}},
        {CornerOption::bottomRight, {1279, 1023}, {1270, 1014}, {1279, 1013}},
    };
    for (const auto& c : cases) {
        const auto rect = HotCornerTracker::cornerRect(c.option, screen);
        ASSERT_TRUE(rect);
        EXPECT_EQ(rect->width, 10);
        EXPECT_EQ(rect->height, 10);
        EXPECT_TRUE(rect->contains(c.in)) << static_cast<int>(c.option);
        EXPECT_TRUE(rect->contains(c.farIn)) << static_cast<int>(c.option);
        EXPECT_FALSE(rect->contains(c.justOut)) << static_cast<int>(c.option);
    }
    EXPECT_FALSE(HotCornerTracker::cornerRect(CornerOption::none, screen));
}

TEST(HotCornerTracker, FiresOnceOnEnteringAndAgainOnlyAfterLeaving) {
    HotCornerTracker tracker(CornerOption::topRight);
    struct Move {
        ScreenPoint to;
        bool fires;
    };
    // Entering at 1275,5 fires and the next two moves stay inside. Moving to 1200,5 leaves the
    // square, so 1278,2 fires again, but only once.
    const Move moves[] = {
        {{640, 512}, false}, {{1275, 5}, true}, {{1279, 0}, false}, {{1271, 8}, false},
        {{1200, 5}, false},  {{1278, 2}, true}, {{1278, 2}, false},
    };
    for (const auto& move : moves)
        EXPECT_EQ(tracker.pointerMoved(move.to, screen), move.fires)
            << move.to.x << "," << move.to.y;
}

TEST(HotCornerTracker, NoneAndOutOfRangeValuesNeverFire) {
    for (auto raw : {0, 7, -1}) {
        HotCornerTracker tracker(cornerOptionFromRaw(raw));
        for (ScreenPoint p : {ScreenPoint{0, 0}, ScreenPoint{1279, 0}, ScreenPoint{0, 1023},
                              ScreenPoint{1279, 1023}, ScreenPoint{5, 5}})
            EXPECT_FALSE(tracker.pointerMoved(p, screen)) << raw;
    }
}

TEST(HotCornerTracker, ASecondScreenHasItsCornersWhereItIs) {
    // Covers x from 1280 to 3199 and y from 200 to 1279, so its bottom left square starts at
    // 1280,1270. The first move below is in the other screen's corner and must not count.
    const ScreenRect right{1280, 200, 1920, 1080};
    HotCornerTracker tracker(CornerOption::bottomLeft);
    EXPECT_FALSE(tracker.pointerMoved({0, 1023}, right));
    EXPECT_TRUE(tracker.pointerMoved({1280, 1279}, right));
}

TEST(HotCornerTracker, ANewChoiceFiresOnTheNextMoveInItsCorner) {
    HotCornerTracker tracker(CornerOption::topLeft);
    EXPECT_TRUE(tracker.pointerMoved({1, 1}, screen));
    // The pointer stays in the corner throughout, so without the two option changes the last move
    // would be silent.
    tracker.setOption(CornerOption::none);
    EXPECT_FALSE(tracker.pointerMoved({2, 2}, screen));
    tracker.setOption(CornerOption::topLeft);
    EXPECT_TRUE(tracker.pointerMoved({3, 3}, screen));
}

}  // namespace
}  // namespace morlane
