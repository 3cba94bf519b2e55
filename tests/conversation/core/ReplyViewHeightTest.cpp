/*
 * Checks the height given to a reply's view from the height of its box, the view's present height
 * and whether the reply is still growing.
 */
#include "conversation/core/ReplyViewHeight.h"

#include <gtest/gtest.h>

namespace morlane {
namespace {

TEST(ReplyViewHeightTest, FinishedRepliesFitTheirBoxGrowingOnesKeepRoom) {
    struct Case {
        const char* what;
        int box, view;
        bool growing;
        int expected;
    };
    // A growing reply's view is kept while it covers the box. Once outgrown it gets room of 512
    // pixels or a quarter of the box, whichever is more: a box of 8000 gives 8000 + 2000. A view
    // far too tall is cut back the same way, so a box of 100 gives 612.
    const Case cases[] = {
        {"finished, view taller", 300, 900, false, 300},
        {"finished, view shorter", 300, 100, false, 300},
        {"growing, room left", 600, 1112, true, 1112},
        {"growing, just covered", 1112, 1112, true, 1112},
        {"growing, outgrown by a pixel", 1113, 1112, true, 1113 + 512},
        {"growing, long reply: a quarter as room", 8000, 7000, true, 10000},
        {"growing, box far smaller than the view", 100, 5000, true, 612},
        {"growing, no box yet", 0, 0, true, 0},
        {"negative box", -5, 40, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplyViewHeight::forBox(c.box, c.view, c.growing), c.expected) << c.what;
}

// A reply streamed to 20,000 pixels, 20 at a time: the view always covers the
// box, and is resized a few times, not at every render.
TEST(ReplyViewHeightTest, AStreamingReplyResizesItsViewRarely) {
    int view = 57;
    int resizes = 0;
    for (int box = 57; box <= 20000; box += 20) {
        const int next = ReplyViewHeight::forBox(box, view, true);
        ASSERT_GE(next, box);
        if (next != view) ++resizes;
        view = next;
    }
    EXPECT_LE(resizes, 20);
    // The last box in the loop was 19997 and the view covers it, so a box of 19983 forces the
    // finished view to shrink.
    EXPECT_EQ(ReplyViewHeight::forBox(20000 - 17, view, false), 20000 - 17)
        << "once finished, the view fits again";
}

}  // namespace
}  // namespace morlane
