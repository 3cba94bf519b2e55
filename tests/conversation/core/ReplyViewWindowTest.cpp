/*
 * Checks where the view of a long reply is placed when it covers just a window of the reply's box.
 * Window::place() takes the box height, the part of it in view, the viewport height, the present
 * window and whether the reply is growing, and returns the window's top and height. Fixed cases
 * pin the placement, and random ones check that the part in view stays covered. The last test
 * feeds each result back in as the present window, as scrolling and streaming would, and counts
 * how often it changes.
 */
#include "conversation/core/ReplyViewWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace morlane {
namespace {

using Window = ReplyViewWindow;
constexpr int M = ReplyViewWindow::margin;
constexpr int viewport = 600;
// One viewport with a margin above and one below, so the part in view can shift by up to a margin
// either way before it leaves the window.
constexpr int tall = viewport + 2 * M;  // the height of a windowed view

TEST(ReplyViewWindowTest, WhereTheWindowGoes) {
    struct Case {
        const char* what;
        int box, shownTop, shownBottom;
        Window current;
        bool growing;
        Window expected;
    };
    // A window from 2000 - M with height tall ends at 2600 + M. With the part in view ending at
    // 2600 + M / 2 there is still half a margin left, so the window stays. With it ending at 2600
    // + M it touches the edge, and the window is placed afresh with a margin above the part in
    // view. At either end of a finished reply the window is held inside the box, which is why the
    // end of a 5000 box gives a top of 5000 - tall.
    const Case cases[] = {
        {"short finished reply: whole", 300, 0, 300, {0, 900}, false, {0, 300}},
        {"short growing reply: the whole window", 300, 0, 300, {0, 0}, true, {0, tall}},
        {"growing reply with little room left: windowed",
         tall - 100,
         0,
         viewport,
         {0, tall},
         true,
         {0, tall}},
        {"fits exactly", tall, 0, viewport, {0, 0}, false, {0, tall}},
        {"a pixel too tall, top in view", tall + 1, 0, viewport, {0, 0}, false, {0, tall}},
        {"tall reply, middle in view", 5000, 2000, 2600, {0, 0}, false, {2000 - M, tall}},
        {"tall reply, end in view", 5000, 4400, 5000, {0, 0}, false, {5000 - tall, tall}},
        {"tall reply below the viewport", 5000, 0, 0, {0, 0}, false, {0, tall}},
        {"tall reply above the viewport", 5000, 5000, 5000, {0, 0}, false, {5000 - tall, tall}},
        {"tall reply entering from below", 5000, 0, 120, {2000, tall}, false, {0, tall}},
        {"kept while the part in view stays inside",
         5000,
         2000 + M / 2,
         2600 + M / 2,
         {2000 - M, tall},
         false,
         {2000 - M, tall}},
        {"moved when the part in view nears the bottom edge",
         5000,
         2000 + M,
         2600 + M,
         {2000 - M, tall},
         false,
         {2000, tall}},
        {"moved when the part in view nears the top edge",
         5000,
         2000 - M,
         2600 - M,
         {2000 - M, tall},
         false,
         {2000 - 2 * M, tall}},
        {"a view of another height is replaced",
         5000,
         2000,
         2600,
         {2000 - M, 900},
         false,
         {2000 - M, tall}},
        {"a growing reply's end in view keeps room below",
         5000,
         4400,
         5000,
         {0, 0},
         true,
         {4400 - M, tall}},
        {"a finished reply's window ends at its box",
         5000,
         4400,
         5000,
         {4400 - M, tall},
         false,
         {5000 - tall, tall}},
        {"a part in view taller than the viewport widens the window",
         5000,
         1000,
         2000,
         {0, 0},
         false,
         {1000 - M, 1000 + 2 * M}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Window::place(c.box, c.shownTop, c.shownBottom, viewport, c.current, c.growing),
                  c.expected)
            << c.what;
    }
}

// Whatever the box, the part in view and the window before, the view shows
// all of the part in view and stays within the page.
TEST(ReplyViewWindowTest, ThePartInViewIsAlwaysCovered) {
    // The seed is fixed, so a failing step, printed as i, can be reached again by running the same
    // test.
    std::mt19937 random(7);
    Window current{};
    for (int i = 0; i < 20000; ++i) {
        const int box = std::uniform_int_distribution(0, 12000)(random);
        // The part in view may begin above the box or below its end, as when a reply is scrolled
        // partly or wholly out of sight.
        const int top = std::uniform_int_distribution(-200, box + 200)(random);
        const int bottom = top + std::uniform_int_distribution(0, viewport)(random);
        const bool growing = i % 3 == 0;
        const Window next = Window::place(box, top, bottom, viewport, current, growing);
        // What has to be covered is the part in view cut down to the box. The lower bound for the
        // bottom is shownTop, so the range cannot turn negative.
        const int shownTop = std::clamp(top, 0, box);
        const int shownBottom = std::clamp(bottom, shownTop, box);
        ASSERT_GE(next.top, 0) << i;
        ASSERT_LE(next.top, shownTop) << i;
        ASSERT_GE(next.top + next.height, shownBottom) << i;
        if (!growing) {
            // A finished reply's window may not reach past its box. Where the window is taller
            // than the box, this allows no top other than 0.
            ASSERT_LE(next.top + next.height, std::max(box, next.height)) << i;
        }
        // The next step starts from this window, though its box is unrelated, so place() also
        // meets present windows that do not fit at all.
        current = next;
    }
}

// Scrolling a long reply by a few pixels at a time, and following one that
// streams: the page is scrolled once every margin or so, not at every step.
TEST(ReplyViewWindowTest, TheWindowMovesRarely) {
    Window window{};
    int moves = 0;
    for (int offset = 0; offset + viewport <= 20000; offset += 7) {
        const Window next =
            Window::place(20000, offset, offset + viewport, viewport, window, false);
        if (next != window) ++moves;
        window = next;
    }
    // Allows one move for each half margin scrolled, plus the first placement from the empty
    // window.
    EXPECT_LE(moves, 20000 / (M / 2) + 1) << "while scrolling";

    // Starts again from an empty window, so the first placement of the streaming reply counts as a
    // move and as a resize.
    window = {};
    moves = 0;
    int resizes = 0;
    for (int box = 57; box <= 20000; box += 20) {
        // The part in view is the end of the reply: a box of 57 shows 0 to 57, and a box of 997
        // shows 397 to 997.
        const Window next =
            Window::place(box, std::max(0, box - viewport), box, viewport, window, true);
        ASSERT_GE(next.top + next.height, box);
        if (next != window) ++moves;
        if (next.height != window.height) ++resizes;
        window = next;
    }
    EXPECT_LE(moves, 20000 / M + 3) << "while following a streaming reply";
    // The single resize is the step from the empty window's height of 0 to the first real height.
    EXPECT_EQ(resizes, 1) << "a streaming reply's view keeps its first height";
    // The finished box, 19983, is a little shorter than the last streamed one, 19997. The two
    // checks below together require the window to end exactly at it.
    const Window ended =
        Window::place(20000 - 17, 20000 - 17 - viewport, 20000 - 17, viewport, window, false);
    EXPECT_GE(ended.top + ended.height, 20000 - 17);
    EXPECT_LE(ended.top + ended.height, 20000 - 17) << "once finished, the window ends at its box";
}

}  // namespace
}  // namespace morlane
