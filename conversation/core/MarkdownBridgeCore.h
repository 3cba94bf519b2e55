#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversation/core/MarkdownScriptRunner.h"
#include "conversation/core/UnrenderableTexts.h"
#include "platform/Cancellable.h"

namespace morlane {

class Scheduler;

// The look the page takes: light or dark, its background, text and link
// colours ("#rrggbb") and the desktop's font family. The page's engine does
// not follow the desktop's colour scheme by itself; and in a dark scheme it
// paints a page with no background of its own in a dark gray of its own
// choosing, so the page is given its background too.
struct PageTheme {
    bool dark = false;
    std::string backgroundColor = "transparent";
    std::string textColor = "#1f2328";
    std::string linkColor = "#0a64c8";
    std::string fontFamily;

    bool operator==(const PageTheme&) const = default;
};

// The native half of a reply page's script interface, free of the toolkit:
// what to run in the page and when.
//
// Rendering is paced: at most one render starts per frame and a render
// waits for the previous one to be measured, so a reply streamed in small
// pieces renders the newest text once per frame instead of once per piece.
// A text that continues the one the page shows is sent as its new end only:
// a long streamed reply would otherwise be copied, escaped and parsed whole
// every frame.
// The last text always renders. Every completion handed to `setContent`
// runs once, in submission order, with the height of the render that showed
// its text or a later one. Before the page is ready nothing renders; a lost
// page (its renderer died) renders the current text again once it is ready.
// When the page's width changes, the height of the text it shows is reported
// again, as after an image has loaded.
//
// A text the page's renderer died on is never rendered again (see
// UnrenderableTexts): the view shows it as plain text and its completions
// get the plain text's height. The renderer is blamed for the text it was
// rendering when it died, or for a text it died on twice (a renderer that
// dies after measuring, while drawing, would otherwise reload for ever).
class MarkdownBridgeCore {
public:
    using SizeCallback = std::function<void(double)>;
    using TextCallback = std::function<void(const std::string&)>;

    // How the view shows a text as plain text: `show` puts it up and gives
    // its height, `hide` takes it down.
    struct PlainText {
        std::function<double(const std::string&)> show;
        std::function<void()> hide;
    };

    static constexpr double kFrameSeconds = 1.0 / 60.0;
    static constexpr int kDefaultFontSize = 13;

    MarkdownBridgeCore(Scheduler& scheduler, MarkdownScriptRunner& runner,
                       double frameSeconds = kFrameSeconds,
                       std::shared_ptr<UnrenderableTexts> unrenderable = nullptr);
    ~MarkdownBridgeCore();
    MarkdownBridgeCore(const MarkdownBridgeCore&) = delete;
    MarkdownBridgeCore& operator=(const MarkdownBridgeCore&) = delete;

    // Shows `content`. The same text as the current one does nothing and its
    // completion is never called.
    void setContent(std::string content, SizeCallback completion);
    const std::string& currentContent() const { return current_; }

    bool pageLoaded() const { return ready_; }

    // Applied at once, and again when the page has loaded and when it is
    // ready, so a size set early holds.
    void setFontSize(int points);
    int fontSize() const { return fontSize_; }

    // Applied like the font size.
    void setTheme(PageTheme theme);
    const PageTheme& theme() const { return theme_; }

    void setOnImageSizeChange(SizeCallback callback) { onImageSizeChange_ = std::move(callback); }
    void setTextDidChanged(TextCallback callback) { textDidChanged_ = std::move(callback); }

    void setPlainText(PlainText plain) { plain_ = std::move(plain); }
    // Whether the current text shows as plain text instead of rendered.
    bool showsPlainText() const { return plainShown_; }
    // The plain text's height changed (a new width rewrapped it).
    void plainTextResized(double height);

    // The reader asked for a remote image of the reply (an http or https
    // address); the view fetches it and hands it back as a data: URL, empty
    // when it failed. The page itself loads nothing remote.
    void setOnRemoteImageWanted(TextCallback callback) {
        onRemoteImageWanted_ = std::move(callback);
    }
    void showRemoteImage(const std::string& address, const std::string& dataUrl);

    // A message the page posted under `name`; `text` is its body when that
    // is a string.
    void receiveMessage(std::string_view name, const std::optional<std::string>& text);
    // The page's document finished loading (before or after it is ready).
    void pageFinishedLoading();
    // The page is gone (its renderer ended) and is being loaded again.
    void pageLost();

    // Scripts the bridge runs, for the page and its tests.
    static std::string renderScript(std::string_view markdown);
    // Continues the text the page shows with `tail`; the page refuses it
    // unless what it shows is `shownLength` UTF-16 units long.
    static std::string appendScript(std::string_view tail, std::size_t shownLength);
    static std::string fontSizeScript(int points);
    static std::string themeScript(const PageTheme& theme);
    static std::string remoteImageScript(std::string_view address, std::string_view dataUrl);

private:
    bool unrenderable(const std::string& text) const;
    const std::string& pageText() const;
    void showPlainText();
    void answerLater(std::vector<SizeCallback> callbacks, double height);
    void pageReady();
    void imageLoaded();
    void contentResized();
    void resizeMeasured(const ScriptResult& result);
    void pump();
    void render();
    void measured(const ScriptResult& result);
    void imageSizeMeasured(const ScriptResult& result, const SizeCallback& callback);
    MarkdownScriptRunner::Completion guarded(void (MarkdownBridgeCore::*step)(const ScriptResult&));
    void applyFontSize();
    void applyLook();

    Scheduler& scheduler_;
    MarkdownScriptRunner& runner_;
    double frameSeconds_;
    int fontSize_ = kDefaultFontSize;
    PageTheme theme_;
    bool ready_ = false;

    std::string current_;
    std::string rendered_;  // the text of the last render started in this page
    // rendered_'s length as the page counts it (UTF-16 units); only known
    // for valid UTF-8, the only text a render may continue.
    std::optional<std::size_t> renderedUnits_;
    std::vector<SizeCallback> waiting_;    // completions of texts no render has started for
    std::vector<SizeCallback> measuring_;  // completions the render under way will answer
    bool rendering_ = false;
    bool frameClosed_ = false;
    Cancellable frameTimer_;

    bool measuringImages_ = false;
    bool imagesLoadedAgain_ = false;
    bool measuringWidth_ = false;
    bool resizedAgain_ = false;

    SizeCallback onImageSizeChange_;
    TextCallback textDidChanged_;
    TextCallback onRemoteImageWanted_;

    std::shared_ptr<UnrenderableTexts> unrenderable_;
    PlainText plain_;
    bool plainShown_ = false;
    std::string plainOnShow_;
    std::optional<std::string> lostWith_;  // the text on show when the page was last lost

    // Results of a page that has since been lost, or of a bridge that has
    // gone, are dropped.
    unsigned generation_ = 0;
    std::shared_ptr<MarkdownBridgeCore*> self_;
};

}  // namespace morlane
