#include "conversation/core/MarkdownBridgeCore.h"

#include <algorithm>
#include <utility>

#include "conversation/core/JsStringLiteral.h"
#include "conversation/core/NavigationPolicy.h"
#include "platform/Console.h"
#include "platform/Scheduler.h"
#include "platform/Utf8.h"

namespace morlane {

namespace {

constexpr std::string_view kReady = "mdPreviewDidReady";
constexpr std::string_view kImageLoaded = "mdImageDidLoaded";
constexpr std::string_view kTextChanged = "mdPreviewDidChanged";
constexpr std::string_view kResized = "mdContentDidResize";
constexpr std::string_view kRemoteImageWanted = "mdRemoteImageWanted";

// Error texts come from the page; they are cut short so a log line never
// carries much of what the page was working on.
std::string shortError(const ScriptResult& result) {
    constexpr std::size_t kLimit = 200;
    std::string text = result.error.value_or(std::string());
    if (text.size() > kLimit) text = text.substr(0, kLimit) + "…";
    return text;
}

// The failure line names the function and, for a render, the length of the
// text: never the reply itself.
void logFailure(std::string_view what, const ScriptResult& result) {
    consoleLine("执行: " + std::string(what) + " 异常: " + shortError(result));
}

// The length of valid UTF-8 as the page's strings count it: one unit per
// character, two for those past U+FFFF (four-byte sequences).
std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;
    }
    return units;
}

}  // namespace

MarkdownBridgeCore::MarkdownBridgeCore(Scheduler& scheduler, MarkdownScriptRunner& runner,
                                       double frameSeconds,
                                       std::shared_ptr<UnrenderableTexts> unrenderable)
    : scheduler_(scheduler),
      runner_(runner),
      frameSeconds_(frameSeconds),
      unrenderable_(unrenderable ? std::move(unrenderable) : std::make_shared<UnrenderableTexts>()),
      self_(std::make_shared<MarkdownBridgeCore*>(this)) {}

MarkdownBridgeCore::~MarkdownBridgeCore() {
    *self_ = nullptr;
}

std::string MarkdownBridgeCore::renderScript(std::string_view markdown) {
    return "markdownPreview(" + jsStringLiteral(markdown) + ")";
}

std::string MarkdownBridgeCore::appendScript(std::string_view tail, std::size_t shownLength) {
    return "markdownAppend(" + jsStringLiteral(tail) + ", " + std::to_string(shownLength) + ")";
}

std::string MarkdownBridgeCore::fontSizeScript(int points) {
    return "document.documentElement.style.fontSize = '" + std::to_string(points) + "px'";
}

std::string MarkdownBridgeCore::themeScript(const PageTheme& theme) {
    std::string family;
    for (char c : theme.fontFamily) {
        if (c == '"' || c == '\\') family += '\\';
        family += c;
    }
    const std::string font = family.empty() ? std::string("system-ui, sans-serif")
                                            : "\"" + family + "\", system-ui, sans-serif";
    return "(function (root) { root.dataset.theme = " +
           jsStringLiteral(theme.dark ? "dark" : "light") +
           "; root.style.setProperty('--page-bg', " + jsStringLiteral(theme.backgroundColor) +
           "); root.style.setProperty('--text', " + jsStringLiteral(theme.textColor) +
           "); root.style.setProperty('--link', " + jsStringLiteral(theme.linkColor) +
           "); root.style.setProperty('--body-font', " + jsStringLiteral(font) +
           "); })(document.documentElement)";
}

std::string MarkdownBridgeCore::remoteImageScript(std::string_view address,
                                                  std::string_view dataUrl) {
    return "showRemoteImage(" + jsStringLiteral(address) + ", " + jsStringLiteral(dataUrl) + ")";
}

MarkdownScriptRunner::Completion MarkdownBridgeCore::guarded(
    void (MarkdownBridgeCore::*step)(const ScriptResult&)) {
    std::weak_ptr<MarkdownBridgeCore*> weak = self_;
    return [weak, step, generation = generation_](const ScriptResult& result) {
        auto self = weak.lock();
        if (!self || !*self || (*self)->generation_ != generation) return;
        ((*self)->*step)(result);
    };
}

void MarkdownBridgeCore::setContent(std::string content, SizeCallback completion) {
    if (content == current_) return;
    current_ = std::move(content);
    plainOnShow_.clear();  // a text shown again (after another) is put up again
    if (completion) waiting_.push_back(std::move(completion));
    pump();
}

void MarkdownBridgeCore::setFontSize(int points) {
    fontSize_ = points;
    applyFontSize();
}

void MarkdownBridgeCore::applyFontSize() {
    runner_.evaluate(fontSizeScript(fontSize_), nullptr);
}

void MarkdownBridgeCore::setTheme(PageTheme theme) {
    theme_ = std::move(theme);
    runner_.evaluate(themeScript(theme_), nullptr);
}

void MarkdownBridgeCore::applyLook() {
    applyFontSize();
    runner_.evaluate(themeScript(theme_), nullptr);
}

void MarkdownBridgeCore::receiveMessage(std::string_view name,
                                        const std::optional<std::string>& text) {
    if (name == kReady) {
        pageReady();
    } else if (name == kImageLoaded) {
        imageLoaded();
    } else if (name == kResized) {
        contentResized();
    } else if (name == kTextChanged) {
        if (text && textDidChanged_) textDidChanged_(*text);
    } else if (name == kRemoteImageWanted) {
        if (!text || !onRemoteImageWanted_) return;
        const std::string scheme = NavigationPolicy::schemeOf(*text);
        if (scheme == "http" || scheme == "https") onRemoteImageWanted_(*text);
    }
}

void MarkdownBridgeCore::showRemoteImage(const std::string& address, const std::string& dataUrl) {
    if (ready_) runner_.evaluate(remoteImageScript(address, dataUrl), nullptr);
}

bool MarkdownBridgeCore::unrenderable(const std::string& text) const {
    return !text.empty() && unrenderable_->contains(text);
}

// What the page is to show: nothing while the text shows as plain text.
const std::string& MarkdownBridgeCore::pageText() const {
    static const std::string kNothing;
    return unrenderable(current_) ? kNothing : current_;
}

// Every completion still owed (those of a render under way first) gets the
// plain text's height, from the event loop as a render's would.
void MarkdownBridgeCore::showPlainText() {
    if (plainShown_ && plainOnShow_ == current_ && waiting_.empty() && measuring_.empty()) return;
    const double height = plain_.show ? plain_.show(current_) : 0;
    plainShown_ = true;
    plainOnShow_ = current_;
    std::vector<SizeCallback> callbacks = std::move(measuring_);
    measuring_.clear();
    callbacks.insert(callbacks.end(), std::make_move_iterator(waiting_.begin()),
                     std::make_move_iterator(waiting_.end()));
    waiting_.clear();
    answerLater(std::move(callbacks), height);
}

void MarkdownBridgeCore::answerLater(std::vector<SizeCallback> callbacks, double height) {
    if (callbacks.empty()) return;
    std::weak_ptr<MarkdownBridgeCore*> weak = self_;
    scheduler_.post([weak, callbacks = std::move(callbacks), height] {
        for (const auto& callback : callbacks) {
            if (auto self = weak.lock(); !self || !*self) return;
            callback(height);
        }
    });
}

void MarkdownBridgeCore::plainTextResized(double height) {
    if (plainShown_ && onImageSizeChange_) onImageSizeChange_(height);
}

void MarkdownBridgeCore::pageFinishedLoading() {
    applyFontSize();
}

void MarkdownBridgeCore::pageReady() {
    if (ready_) return;
    ready_ = true;
    applyLook();
    pump();
}

void MarkdownBridgeCore::pageLost() {
    if (!rendered_.empty()) {
        if (rendering_ || lostWith_ == rendered_) unrenderable_->add(rendered_);
        lostWith_ = rendered_;
    }
    ++generation_;
    ready_ = false;
    rendered_.clear();  // the reloaded page starts empty
    renderedUnits_.reset();
    // The render under way will never report: its completions wait for the
    // render of the reloaded page, ahead of the newer ones.
    waiting_.insert(waiting_.begin(), std::make_move_iterator(measuring_.begin()),
                    std::make_move_iterator(measuring_.end()));
    measuring_.clear();
    rendering_ = false;
    frameClosed_ = false;
    frameTimer_.cancel();
    measuringImages_ = false;
    imagesLoadedAgain_ = false;
    measuringWidth_ = false;
    resizedAgain_ = false;
    pump();
}

void MarkdownBridgeCore::pump() {
    if (unrenderable(current_)) showPlainText();
    if (!ready_ || rendering_ || frameClosed_) return;
    if (rendered_ == pageText() && waiting_.empty()) return;
    render();
}

void MarkdownBridgeCore::render() {
    rendering_ = true;
    frameClosed_ = true;
    const std::string& text = pageText();
    // A continued text sends only its new end, when both parts are valid
    // UTF-8 (each is then read as it would be whole).
    std::string script;
    std::string_view tail;
    if (renderedUnits_ && !rendered_.empty() && text.size() > rendered_.size() &&
        text.starts_with(rendered_)) {
        tail = std::string_view(text).substr(rendered_.size());
    }
    const bool appended = !tail.empty() && isValidUtf8(tail);
    if (appended) {
        script = appendScript(tail, *renderedUnits_);
        *renderedUnits_ += utf16Length(tail);
        rendered_.append(tail);
    } else {
        script = renderScript(text);
        rendered_ = text;
        renderedUnits_.reset();
        if (isValidUtf8(rendered_)) renderedUnits_ = utf16Length(rendered_);
    }
    measuring_ = std::move(waiting_);
    waiting_.clear();
    std::weak_ptr<MarkdownBridgeCore*> weak = self_;
    frameTimer_ = scheduler_.after(frameSeconds_, [weak] {
        auto self = weak.lock();
        if (!self || !*self) return;
        (*self)->frameClosed_ = false;
        (*self)->pump();
    });
    // The three scripts go out together: the page runs them in order, so the
    // image watch and the size query see the new content, and a render
    // costs one round trip to the page instead of two. A failed render is
    // still measured, so the view keeps a true height.
    // A page that goes away answers what it still owed with nothing: only a
    // live bridge of the same page logs a failure.
    const std::size_t length = rendered_.size();
    auto alive = [weak = std::weak_ptr<MarkdownBridgeCore*>(self_), generation = generation_] {
        auto self = weak.lock();
        return self && *self && (*self)->generation_ == generation;
    };
    // A page that refuses a continuation holds another text than the one
    // continued (it was loaded again): the next render sends the whole text,
    // and the completions this one owed wait for it.
    auto refused = [weak = std::weak_ptr<MarkdownBridgeCore*>(self_)] {
        auto self = weak.lock();
        if (!self || !*self) return;
        MarkdownBridgeCore& bridge = **self;
        bridge.rendered_.clear();
        bridge.renderedUnits_.reset();
        bridge.waiting_.insert(bridge.waiting_.begin(),
                               std::make_move_iterator(bridge.measuring_.begin()),
                               std::make_move_iterator(bridge.measuring_.end()));
        bridge.measuring_.clear();
    };
    runner_.evaluate(script, [length, alive, appended, refused](const ScriptResult& result) {
        if (!result.failed() || !alive()) return;
        if (appended) {
            refused();
            return;
        }
        logFailure("markdownPreview(" + std::to_string(length) + " bytes)", result);
    });
    runner_.evaluate("getImageLoad()", [alive](const ScriptResult& imageResult) {
        if (!imageResult.failed() || !alive()) return;
        logFailure("getImageLoad()", imageResult);
        consoleLine("imageLoad执行失败: " + shortError(imageResult));
    });
    runner_.evaluate("getMarkdownSize()", guarded(&MarkdownBridgeCore::measured));
}

void MarkdownBridgeCore::measured(const ScriptResult& result) {
    rendering_ = false;
    std::vector<SizeCallback> callbacks = std::move(measuring_);
    measuring_.clear();
    if (plainShown_ && rendered_ == current_) {
        // A later text has rendered: the page shows it.
        plainShown_ = false;
        if (plain_.hide) plain_.hide();
    }
    if (result.failed()) {
        logFailure("getMarkdownSize()", result);
        consoleLine("执行失败: " + shortError(result));
    } else if (auto height = result.number()) {
        // A completion may take the view (and this bridge) down with it.
        std::weak_ptr<MarkdownBridgeCore*> weak = self_;
        for (auto& callback : callbacks) {
            callback(*height);
            if (auto self = weak.lock(); !self || !*self) return;
        }
    }
    pump();
}

void MarkdownBridgeCore::imageLoaded() {
    if (!ready_) return;
    if (measuringImages_) {
        imagesLoadedAgain_ = true;
        return;
    }
    measuringImages_ = true;
    std::weak_ptr<MarkdownBridgeCore*> weak = self_;
    runner_.evaluate("getMarkdownSize()",
                     [weak, generation = generation_,
                      callback = onImageSizeChange_](const ScriptResult& result) {
                         auto self = weak.lock();
                         if (!self || !*self || (*self)->generation_ != generation) return;
                         (*self)->imageSizeMeasured(result, callback);
                     });
}

void MarkdownBridgeCore::imageSizeMeasured(const ScriptResult& result,
                                           const SizeCallback& callback) {
    measuringImages_ = false;
    if (result.failed()) {
        logFailure("getMarkdownSize()", result);
        consoleLine("执行失败: " + shortError(result));
    } else if (auto height = result.number(); height && callback) {
        callback(*height);
    }
    if (std::exchange(imagesLoadedAgain_, false)) imageLoaded();
}

// One query at a time, and one more after a burst: a window dragged wider
// resizes the page many times a second.
void MarkdownBridgeCore::contentResized() {
    if (!ready_) return;
    if (measuringWidth_) {
        resizedAgain_ = true;
        return;
    }
    measuringWidth_ = true;
    runner_.evaluate("getMarkdownSize()", guarded(&MarkdownBridgeCore::resizeMeasured));
}

void MarkdownBridgeCore::resizeMeasured(const ScriptResult& result) {
    measuringWidth_ = false;
    // Only the height of the text on show is the text's height; a render
    // waiting or under way measures at the new width itself.
    const bool shown = !rendering_ && rendered_ == current_ && !current_.empty();
    if (result.failed()) {
        logFailure("getMarkdownSize()", result);
    } else if (auto height = result.number(); height && shown && onImageSizeChange_) {
        // The callback may take the view (and this bridge) down with it.
        std::weak_ptr<MarkdownBridgeCore*> weak = self_;
        onImageSizeChange_(*height);
        if (auto self = weak.lock(); !self || !*self) return;
    }
    if (std::exchange(resizedAgain_, false)) contentResized();
}

}  // namespace morlane
