#include "conversation/core/ReplyViewWindow.h"

#include <algorithm>

namespace morlane {

ReplyViewWindow ReplyViewWindow::place(int boxHeight, int visibleTop, int visibleBottom,
                                       int viewportHeight, ReplyViewWindow current, bool growing) {
    const int box = std::max(0, boxHeight);
    const int shownTop = std::clamp(visibleTop, 0, box);
    const int shownBottom = std::clamp(visibleBottom, shownTop, box);
    const int height = std::max(std::max(0, viewportHeight), shownBottom - shownTop) + 2 * margin;

    // A reply that fits is shown whole. One that still grows is given the
    // whole window from the start, so that it keeps one view height until
    // it ends (or outgrows the window and the window moves down with it).
    const int needed = growing ? box + growingRoom : box;
    if (needed <= height) return {0, growing ? height : box};

    // Room below a growing reply's end, so that following it moves the
    // window once every margin rather than at every line.
    const int lastTop = std::max(0, box - height + (growing ? margin : 0));
    const int mustFrom = std::max(0, shownTop - margin / 2);
    const int mustTo = std::min(box, shownBottom + margin / 2);
    const bool covers = current.height == height && current.top <= mustFrom &&
                        current.top + height >= mustTo && current.top >= 0 &&
                        current.top <= lastTop;
    if (covers) return current;
    return {std::clamp(shownTop - margin, 0, lastTop), height};
}

std::string ReplyViewWindow::pageTopScript(int top) {
    return "(function (top) {"
           " const root = document.documentElement;"
           " root.style.overflowAnchor = 'none';"
           " root.style.minHeight = 'calc(' + top + 'px + 100vh)';"
           " window.__pageTop = top;"
           " if (!window.__keepPageTop) {"
           "  window.__keepPageTop = () => {"
           "   if (window.scrollY !== window.__pageTop) window.scrollTo(0, window.__pageTop);"
           "  };"
           "  window.addEventListener('scroll', window.__keepPageTop);"
           " }"
           " window.scrollTo(0, top);"
           " return window.scrollY;"
           "})(" +
           std::to_string(std::max(0, top)) + ")";
}

}  // namespace morlane
