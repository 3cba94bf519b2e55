#pragma once

#include <string>

namespace morlane {

// The part of a reply's page that its web view shows. A web view costs the
// main thread in proportion to its surface at every render (the surface is
// drawn, read back and composed into the window), so a reply taller than
// the list's viewport is not given a view of its whole height: the view
// covers the part of the reply in view and a margin above and below, and
// its page is scrolled to match, while the reply's box keeps the whole
// height for the list's layout.
//
// The window moves only when the part in view comes close to its edge, so
// scrolling the list moves the view with it (drawn by the toolkit at once)
// and the page is scrolled again only every few hundred pixels.
//
// Every change of a web view's height makes it allocate its whole drawing
// surface again, the costliest thing a render can bring about on the main
// thread. A reply that still grows (streaming) therefore has a view of the
// window's full height from its first line to its end, with room below its
// end; a finished reply that fits has a view of its box's height exactly.
struct ReplyViewWindow {
    // Pixels of the page kept above and below the part in view.
    static constexpr int margin = 384;
    // The least room a growing reply's view keeps below its end.
    static constexpr int growingRoom = 512;

    int top = 0;     // the page's pixel at the view's top
    int height = 0;  // the view's height

    bool operator==(const ReplyViewWindow&) const = default;

    // The window for a box of `boxHeight`, of which `visibleTop` to
    // `visibleBottom` (box coordinates) shows in a viewport `viewportHeight`
    // tall; a box out of view passes an empty span at its edge nearest the
    // viewport. `current` is the window now; it stays while it still covers
    // the part in view with half a margin to spare.
    static ReplyViewWindow place(int boxHeight, int visibleTop, int visibleBottom,
                                 int viewportHeight, ReplyViewWindow current, bool growing);

    // The script that shows the reply's page from its pixel `top` on. The
    // document is kept that much taller than the view (or the engine would
    // pull the offset back at the end of a reply that still grows), scroll
    // anchoring is off, and any other scroll (a focused link brought into
    // view) is undone, so the page never drifts from where its view stands.
    static std::string pageTopScript(int top);
};

}  // namespace morlane
