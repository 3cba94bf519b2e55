#pragma once

namespace morlane {

class MarkdownView;
class Scheduler;

// Makes reply views; the web-engine library hands one out from its entry
// point. It owns what the views share (their web profile), so every view it
// made must be deleted before it is.
class MarkdownViewMaker {
public:
    virtual ~MarkdownViewMaker() = default;
    virtual MarkdownView* makeView(Scheduler& scheduler) = 0;
};

// The entry point the web-engine library exports, by this name: a new maker
// the caller owns.
using MakeMarkdownViewMaker = MarkdownViewMaker* (*)();
inline constexpr char kMakeMarkdownViewMakerSymbol[] = "morlane_make_markdown_view_maker";

}  // namespace morlane
