#pragma once

namespace morlane {

// How tall a reply's web view is made inside its Markdown box (which has the
// rendered height and clips the view). Every change of a web view's height
// makes the view allocate its whole drawing surface again, which for a long
// reply costs milliseconds on the main thread. A reply that is still
// growing (streaming) therefore gets room to grow into: its view is resized
// only when the box outgrows it, and then with a margin, so a reply of any
// length resizes its view a few times rather than at every render. A
// finished reply's view has the box's height exactly.
struct ReplyViewHeight {
    // The least room left below a growing reply, in pixels.
    static constexpr int minimumRoom = 512;

    // The view's height for a box of `boxHeight`, the view now being
    // `viewHeight` tall.
    static int forBox(int boxHeight, int viewHeight, bool growing);
};

}  // namespace morlane
