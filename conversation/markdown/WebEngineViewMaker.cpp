// The entry point of the web-engine library: the program loads this library
// with its first reply view and makes every reply view through it.

#include <QWebEngineProfile>
#include <memory>

#include "conversation/markdown/MarkdownViewMaker.h"
#include "conversation/markdown/MarkdownWebView.h"

namespace morlane {
namespace {

// Reply views share one off-the-record profile: nothing of a reply page is
// written to disk. Making it starts the engine's processes.
class WebEngineViewMaker final : public MarkdownViewMaker {
public:
    MarkdownView* makeView(Scheduler& scheduler) override {
        return new MarkdownWebView(*profile_, scheduler, unrenderable_);
    }

private:
    // The texts a renderer died on, for as long as the program runs.
    std::shared_ptr<UnrenderableTexts> unrenderable_ = std::make_shared<UnrenderableTexts>();
    std::unique_ptr<QWebEngineProfile> profile_ = std::make_unique<QWebEngineProfile>();
};

}  // namespace
}  // namespace morlane

extern "C" __attribute__((visibility("default"))) morlane::MarkdownViewMaker*
morlane_make_markdown_view_maker() {
    return new morlane::WebEngineViewMaker();
}
