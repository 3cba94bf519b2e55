#include "conversation/core/MarkdownBridgeCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

#include "tests/support/CapturedConsole.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

using test::capturedConsole;
using test::ManualScheduler;

// The string a script literal stands for (as jsStringLiteral writes them),
// and where the literal ends.
std::pair<std::string, std::size_t> readLiteral(const std::string& script, std::size_t open) {
    std::string text;
    std::size_t i = open + 1;
    for (; script[i] != '"'; ++i) {
        if (script[i] != '\\') {
            text += script[i];
            continue;
        }
        const char escaped = script[++i];
        if (escaped == 'n') {
            text += '\n';
        } else if (escaped == 'r') {
            text += '\r';
        } else if (escaped == 't') {
            text += '\t';
        } else if (escaped == 'u') {
            const auto code = std::stoul(script.substr(i + 1, 4), nullptr, 16);
            i += 4;
            if (code < 0x80) {
                text += static_cast<char>(code);
            } else {  // the line and paragraph separators
                text += "\xE2\x80";
                text += static_cast<char>(0x80 | (code & 0x3F));
            }
        } else {
            text += escaped;
        }
    }
    return {text, i + 1};
}

// UTF-16 units of valid UTF-8, as the page counts a string's length.
std::size_t pageLength(const std::string& utf8) {
    std::size_t units = 0;
    for (unsigned char c : utf8) units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
    return units;
}

// A page that answers when the test says so, in submission order, as the
// web engine does. Like the real page it keeps the text it was asked to
// show, and refuses to continue a text of another length than it shows.
class ScriptedPage final : public MarkdownScriptRunner {
public:
    struct Call {
        std::string script;
        Completion completion;
    };

    void evaluate(const std::string& script, Completion completion) override {
        log.push_back(script);
        // Scripts nobody waits for (the font size) need no answer.
        if (completion) calls.push_back({script, std::move(completion)});
    }

    // Answers the oldest script; the render function answers nothing, the
    // size query `height`, everything else nothing.
    void answerNext(double height = 100) {
        ASSERT_FALSE(calls.empty());
        Call call = std::move(calls.front());
        calls.pop_front();
        ScriptResult result;
        if (call.script == "getMarkdownSize()") result.value = height;
        if (call.script.starts_with("markdownPreview(")) {
            shown = readLiteral(call.script, call.script.find('(') + 1).first;
        } else if (call.script.starts_with("markdownAppend(")) {
            auto [tail, end] = readLiteral(call.script, call.script.find('(') + 1);
            if (std::stoul(call.script.substr(end + 2)) == pageLength(shown)) {
                shown += tail;
            } else {
                result.error = "Error: the page shows another text";
            }
        }
        if (call.completion) call.completion(result);
    }
    // The page loaded again: it shows nothing.
    void reload() { shown.clear(); }
    void failNext(std::string error) {
        ASSERT_FALSE(calls.empty());
        Call call = std::move(calls.front());
        calls.pop_front();
        if (call.completion) call.completion(ScriptResult{{}, std::move(error)});
    }
    // Answers everything queued, including what the answers submit.
    void answerAll(double height = 100) {
        while (!calls.empty()) answerNext(height);
    }
    // Renders of a whole text and continuations of the one shown.
    std::size_t renders() const { return fullRenders() + appends(); }
    std::size_t fullRenders() const { return starting("markdownPreview("); }
    std::size_t appends() const { return starting("markdownAppend("); }
    std::size_t starting(std::string_view prefix) const {
        return static_cast<std::size_t>(std::ranges::count_if(
            log, [&](const std::string& s) { return s.starts_with(prefix); }));
    }
    std::string lastRender() const {
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->starts_with("markdownPreview(")) return *it;
        return {};
    }

    std::vector<std::string> log;
    std::deque<Call> calls;
    std::string shown;  // what the page shows, once its scripts have run
};

class MarkdownBridgeCoreTest : public ::testing::Test {
protected:
    void makeReady() { bridge.receiveMessage("mdPreviewDidReady", std::nullopt); }
    // Lets the current frame end.
    void nextFrame() { scheduler.advance(MarkdownBridgeCore::kFrameSeconds); }

    ManualScheduler scheduler;
    ScriptedPage page;
    std::shared_ptr<UnrenderableTexts> texts = std::make_shared<UnrenderableTexts>();
    MarkdownBridgeCore bridge{scheduler, page, MarkdownBridgeCore::kFrameSeconds, texts};
    std::vector<std::string> heights;
    MarkdownBridgeCore::SizeCallback record(std::string tag) {
        return [this, tag](double h) {
            heights.push_back(tag + ":" + std::to_string(static_cast<int>(h)));
        };
    }
};

TEST_F(MarkdownBridgeCoreTest, RendersNothingUntilThePageIsReady) {
    bridge.setContent("# one", record("one"));
    EXPECT_EQ(page.renders(), 0u);
    EXPECT_EQ(bridge.currentContent(), "# one");
    makeReady();
    EXPECT_TRUE(bridge.pageLoaded());
    EXPECT_EQ(page.lastRender(), R"(markdownPreview("# one"))");
    page.answerAll(42);
    EXPECT_EQ(heights, (std::vector<std::string>{"one:42"}));
}

// One round trip per render: the page runs the three in order.
TEST_F(MarkdownBridgeCoreTest, ARenderGoesOutWithTheImageWatchAndTheSizeQueryInOrder) {
    makeReady();
    page.log.clear();
    bridge.setContent("text", record("t"));
    ASSERT_EQ(page.log.size(), 3u);
    EXPECT_EQ(page.log[0], R"(markdownPreview("text"))");
    EXPECT_EQ(page.log[1], "getImageLoad()");
    EXPECT_EQ(page.log[2], "getMarkdownSize()");
}

TEST_F(MarkdownBridgeCoreTest, TheSameTextAgainRunsNothingAndNeverCallsItsCompletion) {
    makeReady();
    bridge.setContent("same", record("first"));
    page.answerAll();
    nextFrame();
    const auto scripts = page.log.size();
    bridge.setContent("same", record("second"));
    nextFrame();
    page.answerAll();
    EXPECT_EQ(page.log.size(), scripts);
    EXPECT_EQ(heights, (std::vector<std::string>{"first:100"}));
}

TEST_F(MarkdownBridgeCoreTest, TextsSetBeforeReadyRenderOnceAndEveryCompletionRunsInOrder) {
    bridge.setContent("a", record("a"));
    bridge.setContent("ab", record("ab"));
    bridge.setContent("abc", record("abc"));
    makeReady();
    page.answerAll(7);
    EXPECT_EQ(page.renders(), 1u);
    EXPECT_EQ(page.lastRender(), R"(markdownPreview("abc"))");
    EXPECT_EQ(heights, (std::vector<std::string>{"a:7", "ab:7", "abc:7"}));
}

// A reply streamed in pieces faster than frames renders once per frame, and
// never starts a render while one is being measured.
TEST_F(MarkdownBridgeCoreTest, StreamingRendersAtMostOncePerFrameAndTheLastTextAlways) {
    makeReady();
    std::string text;
    int completions = 0;
    for (int chunk = 0; chunk < 300; ++chunk) {
        text += "w" + std::to_string(chunk) + " ";
        bridge.setContent(text, [&](double) { ++completions; });
        // 300 chunks a second: a frame sees about five of them.
        scheduler.advance(1.0 / 300);
        page.answerAll();
    }
    scheduler.advance(1);
    page.answerAll();
    EXPECT_LE(page.renders(), 61u);
    EXPECT_GE(page.renders(), 30u);
    EXPECT_EQ(page.shown, text);
    // Only the first render sends the whole text; the others its new end.
    EXPECT_EQ(page.fullRenders(), 1u);
    EXPECT_EQ(completions, 300);
}

// Continuations carry only the new end and the length of what they
// continue, counted as the page counts (two units past U+FFFF); anything
// else (a changed text, one that is not valid UTF-8) goes whole.
TEST_F(MarkdownBridgeCoreTest, AContinuedTextSendsItsNewEndAndAnyOtherGoesWhole) {
    makeReady();
    struct Step {
        std::string text;
        std::string script;
    };
    const std::vector<Step> steps = {
        {"明天", R"(markdownPreview("明天"))"},
        {"明天🙂 and", R"(markdownAppend("🙂 and", 2))"},
        {"明天🙂 and\n\"more\"", R"(markdownAppend("\n\"more\"", 8))"},
        {"明天 changed", R"(markdownPreview("明天 changed"))"},
        {"明天 changed\xFF", R"(markdownPreview("明天 changed�"))"},
        {"明天 changed\xFF more", R"(markdownPreview("明天 changed� more"))"},
        {"明天", R"(markdownPreview("明天"))"},
        {"", R"(markdownPreview(""))"},
        {"new", R"(markdownPreview("new"))"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.text);
        page.log.clear();
        bridge.setContent(step.text, nullptr);
        ASSERT_FALSE(page.log.empty());
        EXPECT_EQ(page.log.front(), step.script);
        page.answerAll();
        nextFrame();
    }
}

// A page loaded again in between refuses the continuation: nothing is
// logged, and the next render sends the whole text.
TEST_F(MarkdownBridgeCoreTest, ARefusedContinuationRendersTheWholeTextNext) {
    makeReady();
    bridge.setContent("first part", record("first"));
    page.answerAll();
    nextFrame();
    page.reload();
    const auto out = capturedConsole([&] {
        bridge.setContent("first part, second part", record("second"));
        EXPECT_EQ(page.appends(), 1u);
        page.answerNext();   // refused
        page.answerNext();   // image watch
        page.answerNext(5);  // the size of a page that shows nothing of it
        nextFrame();
        page.answerAll(30);  // the whole text, sent next
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(page.fullRenders(), 2u);
    EXPECT_EQ(page.shown, "first part, second part");
    // The completion waits for the render that shows its text.
    EXPECT_EQ(heights, (std::vector<std::string>{"first:100", "second:30"}));
}

TEST_F(MarkdownBridgeCoreTest, ATextArrivingWhileARenderIsMeasuredWaitsForItThenRenders) {
    makeReady();
    bridge.setContent("one", record("one"));
    nextFrame();  // the frame is over, but the render is not measured yet
    bridge.setContent("two", record("two"));
    EXPECT_EQ(page.renders(), 1u);
    page.answerNext();    // render one
    page.answerNext();    // image watch
    page.answerNext(10);  // size of one: now two may start
    EXPECT_EQ(page.renders(), 2u);
    page.answerAll(20);
    EXPECT_EQ(heights, (std::vector<std::string>{"one:10", "two:20"}));
}

TEST_F(MarkdownBridgeCoreTest, FailuresLogTheFunctionAndLengthButNeverTheReply) {
    makeReady();
    const std::string secret = "my secret reply text";
    bridge.setContent(secret, record("s"));
    const std::string out = capturedConsole([&] {
        page.failNext("TypeError: boom");  // the render fails: size is still read
        page.failNext("ReferenceError: getImageLoad");
        page.failNext("RangeError: size");
    });
    EXPECT_NE(out.find("执行: markdownPreview(" + std::to_string(secret.size()) +
                       " bytes) 异常: TypeError: boom"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("执行: getImageLoad() 异常: ReferenceError: getImageLoad"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("imageLoad执行失败: ReferenceError: getImageLoad"), std::string::npos)
        << out;
    EXPECT_NE(out.find("执行: getMarkdownSize() 异常: RangeError: size"), std::string::npos) << out;
    EXPECT_NE(out.find("执行失败: RangeError: size"), std::string::npos) << out;
    EXPECT_EQ(out.find(secret), std::string::npos) << out;
    EXPECT_TRUE(heights.empty());
    // The bridge stays usable.
    nextFrame();
    bridge.setContent("next", record("n"));
    page.answerAll(5);
    EXPECT_EQ(heights, (std::vector<std::string>{"n:5"}));
}

TEST_F(MarkdownBridgeCoreTest, ASizeThatIsNoNumberReachesNoOne) {
    makeReady();
    bridge.setContent("x", record("x"));
    page.answerNext();
    page.answerNext();
    ASSERT_EQ(page.calls.front().script, "getMarkdownSize()");
    auto call = std::move(page.calls.front());
    page.calls.pop_front();
    call.completion(ScriptResult{std::string("12px"), std::nullopt});
    EXPECT_TRUE(heights.empty());
}

TEST_F(MarkdownBridgeCoreTest, EmptyContentStillRendersAndReportsAHeight) {
    makeReady();
    bridge.setContent("x", nullptr);
    page.answerAll();
    nextFrame();
    bridge.setContent("", record("empty"));
    page.answerAll(0);
    EXPECT_EQ(page.lastRender(), R"(markdownPreview(""))");
    EXPECT_EQ(heights, (std::vector<std::string>{"empty:0"}));
}

TEST_F(MarkdownBridgeCoreTest, ImageLoadsQueryTheSizeForTheCallbackSetAtThatMoment) {
    makeReady();
    page.log.clear();
    bridge.receiveMessage("mdImageDidLoaded", std::nullopt);  // nobody listens: still queried
    EXPECT_EQ(page.log, (std::vector<std::string>{"getMarkdownSize()"}));
    page.answerAll(80);
    bridge.setOnImageSizeChange(record("image"));
    bridge.receiveMessage("mdImageDidLoaded", std::nullopt);
    bridge.setOnImageSizeChange(record("later"));
    page.answerAll(300);
    EXPECT_EQ(heights, (std::vector<std::string>{"image:300"}));
}

TEST_F(MarkdownBridgeCoreTest, ABurstOfImageLoadsQueriesOneAtATimeAndOnceMoreAfter) {
    makeReady();
    bridge.setOnImageSizeChange(record("img"));
    page.log.clear();
    for (int i = 0; i < 10; ++i) bridge.receiveMessage("mdImageDidLoaded", std::nullopt);
    EXPECT_EQ(page.log.size(), 1u);
    page.answerNext(200);
    EXPECT_EQ(page.log.size(), 2u);
    page.answerNext(260);
    EXPECT_TRUE(page.calls.empty());
    EXPECT_EQ(heights, (std::vector<std::string>{"img:200", "img:260"}));
}

// A new width wraps the text anew: the height of the text on show is
// reported again, and only that one.
TEST_F(MarkdownBridgeCoreTest, AWidthChangeReportsTheHeightOfTheTextOnShowOnly) {
    using Step = std::function<void(MarkdownBridgeCore&, ScriptedPage&)>;
    const auto ready = [](MarkdownBridgeCore& b) {
        b.receiveMessage("mdPreviewDidReady", std::nullopt);
    };
    const auto shown = [&](std::string text) -> Step {
        return [&, text](MarkdownBridgeCore& b, ScriptedPage& p) {
            ready(b);
            b.setContent(text, nullptr);
            p.answerAll(100);
            scheduler.advance(MarkdownBridgeCore::kFrameSeconds);
        };
    };
    const auto resized = [](MarkdownBridgeCore& b, ScriptedPage&) {
        b.receiveMessage("mdContentDidResize", std::nullopt);
    };
    // A render of "new" measured, then "newer" set inside the same frame.
    const Step newerWaiting = [](MarkdownBridgeCore& b, ScriptedPage& p) {
        b.setContent("new", nullptr);
        p.answerAll(100);
        b.setContent("newer", nullptr);
    };
    const Step renderStarted = [](MarkdownBridgeCore& b, ScriptedPage&) {
        b.setContent("new", nullptr);
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> reported;
    };
    for (const auto& c : {
             Case{"a text rendered and measured", {shown("text"), resized}, {"width:240"}},
             Case{"nothing shown", {shown(""), resized}, {}},
             Case{"the page not ready", {resized}, {}},
             Case{"a newer text waiting for its frame", {shown("old"), newerWaiting, resized}, {}},
             Case{
                 "a render started after the question", {shown("old"), resized, renderStarted}, {}},
         }) {
        SCOPED_TRACE(c.name);
        ScriptedPage page;
        MarkdownBridgeCore bridge{scheduler, page};
        std::vector<std::string> reported;
        bridge.setOnImageSizeChange(
            [&](double h) { reported.push_back("width:" + std::to_string(static_cast<int>(h))); });
        for (const Step& step : c.steps) step(bridge, page);
        page.answerAll(240);
        EXPECT_EQ(reported, c.reported);
        scheduler.advance(1);
    }
}

TEST_F(MarkdownBridgeCoreTest, AWindowDraggedWiderAsksOneAtATimeAndOnceMoreAfter) {
    makeReady();
    bridge.setContent("text", nullptr);
    page.answerAll();
    bridge.setOnImageSizeChange(record("width"));
    page.log.clear();
    for (int i = 0; i < 10; ++i) bridge.receiveMessage("mdContentDidResize", std::nullopt);
    EXPECT_EQ(page.log, (std::vector<std::string>{"getMarkdownSize()"}));
    page.answerNext(200);
    EXPECT_EQ(page.log.size(), 2u);
    page.answerNext(260);
    EXPECT_TRUE(page.calls.empty());
    EXPECT_EQ(heights, (std::vector<std::string>{"width:200", "width:260"}));
}

TEST_F(MarkdownBridgeCoreTest, TextChangesReachTheCallbackOnlyAsText) {
    std::vector<std::string> texts;
    bridge.receiveMessage("mdPreviewDidChanged", std::string("ignored, nobody listens"));
    bridge.setTextDidChanged([&](const std::string& t) { texts.push_back(t); });
    bridge.receiveMessage("mdPreviewDidChanged", std::string("new text"));
    bridge.receiveMessage("mdPreviewDidChanged", std::nullopt);
    bridge.receiveMessage("somethingElse", std::string("x"));
    EXPECT_EQ(texts, (std::vector<std::string>{"new text"}));
}

TEST_F(MarkdownBridgeCoreTest, FontSizeAppliesAtOnceAndAgainWhenLoadedAndReady) {
    bridge.setFontSize(17);
    EXPECT_EQ(page.log.back(), "document.documentElement.style.fontSize = '17px'");
    page.log.clear();
    bridge.pageFinishedLoading();
    makeReady();
    const auto fontScripts = std::count(page.log.begin(), page.log.end(),
                                        "document.documentElement.style.fontSize = '17px'");
    EXPECT_EQ(fontScripts, 2);
}

TEST_F(MarkdownBridgeCoreTest, ThemeAppliesAtOnceAndAgainWhenReadyWithItsValuesAsLiterals) {
    bridge.setTheme({.dark = true,
                     .textColor = "#eeeeee",
                     .linkColor = "#66aaff",
                     .fontFamily = R"(My "Sans")"});
    const std::string script = page.log.back();
    EXPECT_NE(script.find(R"(root.dataset.theme = "dark")"), std::string::npos) << script;
    EXPECT_NE(script.find(R"('--text', "#eeeeee")"), std::string::npos) << script;
    EXPECT_NE(script.find(R"('--link', "#66aaff")"), std::string::npos) << script;
    // The family is a CSS string inside a script string: both levels escaped.
    EXPECT_NE(script.find(R"('--body-font', "\"My \\\"Sans\\\"\", system-ui, sans-serif")"),
              std::string::npos)
        << script;
    page.log.clear();
    makeReady();
    EXPECT_EQ(std::count(page.log.begin(), page.log.end(), script), 1);
}

TEST_F(MarkdownBridgeCoreTest, AReadyMessageTwiceChangesNothing) {
    bridge.setContent("x", record("x"));
    makeReady();
    const auto scripts = page.log.size();
    makeReady();
    EXPECT_EQ(page.log.size(), scripts);
}

// A renderer that died takes its pending answers with it: the reloaded page
// renders the current text and the completions still waiting get its height.
// (The text it was rendering is blamed for its death; see below.)
TEST_F(MarkdownBridgeCoreTest, ALostPageRendersTheCurrentTextAgainOnceReady) {
    makeReady();
    bridge.setContent("shown", record("shown"));
    page.answerAll(3);
    nextFrame();
    bridge.pageLost();
    EXPECT_FALSE(bridge.pageLoaded());
    bridge.setContent("before", record("before"));
    bridge.setContent("after", record("after"));
    EXPECT_EQ(page.renders(), 1u);
    makeReady();
    page.answerAll(9);
    EXPECT_EQ(page.lastRender(), R"(markdownPreview("after"))");
    EXPECT_EQ(heights, (std::vector<std::string>{"shown:3", "before:9", "after:9"}));
    EXPECT_FALSE(bridge.showsPlainText());
}

// The renderer died while rendering a text: that text would kill every
// renderer it is given, so it shows as plain text, in this view and in every
// other view sharing the record, and the pages render nothing of it.
class UnrenderableTextTest : public MarkdownBridgeCoreTest {
protected:
    void SetUp() override {
        bridge.setPlainText(plainText("view"));
        other.setPlainText(plainText("other"));
    }
    MarkdownBridgeCore::PlainText plainText(std::string tag) {
        return {[this, tag](const std::string& text) {
                    shown.push_back(tag + ":" + text);
                    return 55.0;
                },
                [this, tag] { shown.push_back(tag + ":hidden"); }};
    }

    ScriptedPage otherPage;
    MarkdownBridgeCore other{scheduler, otherPage, MarkdownBridgeCore::kFrameSeconds, texts};
    std::vector<std::string> shown;
};

TEST_F(UnrenderableTextTest, ATextTheRendererDiedOnShowsPlainAndNeverRendersAgain) {
    makeReady();
    bridge.setContent("| a 5,000-column table |", record("bomb"));
    ASSERT_EQ(page.renders(), 1u);
    bridge.pageLost();  // while the render was under way
    EXPECT_TRUE(bridge.showsPlainText());
    EXPECT_EQ(shown, (std::vector<std::string>{"view:| a 5,000-column table |"}));
    EXPECT_TRUE(heights.empty()) << "completions run from the event loop";
    scheduler.runPending();
    EXPECT_EQ(heights, (std::vector<std::string>{"bomb:55"}));

    // The reloaded page gets nothing to render: no reload loop.
    makeReady();
    page.answerAll();
    nextFrame();
    EXPECT_EQ(page.renders(), 1u);

    // Another view with the same text never renders it either.
    other.receiveMessage("mdPreviewDidReady", std::nullopt);
    other.setContent("| a 5,000-column table |", record("other"));
    nextFrame();
    scheduler.runPending();
    EXPECT_EQ(otherPage.renders(), 0u);
    EXPECT_TRUE(other.showsPlainText());
    EXPECT_EQ(heights, (std::vector<std::string>{"bomb:55", "other:55"}));

    // A later text renders, and the plain text comes down once it has.
    bridge.setContent("a fine reply", record("fine"));
    EXPECT_EQ(page.lastRender(), R"(markdownPreview("a fine reply"))");
    EXPECT_TRUE(bridge.showsPlainText());
    page.answerAll(20);
    EXPECT_FALSE(bridge.showsPlainText());
    EXPECT_EQ(shown.back(), "view:hidden");
    EXPECT_EQ(heights.back(), "fine:20");
}

// A renderer may die after measuring (while drawing): one reload with the
// same text is allowed, a second death on it ends the loop.
TEST_F(UnrenderableTextTest, ATextTheRendererDiesOnTwiceShowsPlain) {
    makeReady();
    bridge.setContent("drawn text", record("t"));
    page.answerAll(10);
    nextFrame();
    bridge.pageLost();
    EXPECT_FALSE(bridge.showsPlainText()) << "one death while idle may be anything";
    makeReady();
    EXPECT_EQ(page.lastRender(), R"(markdownPreview("drawn text"))");
    page.answerAll(10);
    nextFrame();
    bridge.pageLost();
    EXPECT_TRUE(bridge.showsPlainText());
    makeReady();
    page.answerAll();
    nextFrame();
    EXPECT_EQ(page.renders(), 2u);
}

TEST_F(UnrenderableTextTest, DeathsWithNothingOnTheRenderedPageBlameNoText) {
    makeReady();
    bridge.setContent("", record("empty"));
    bridge.pageLost();
    makeReady();
    page.answerAll();
    nextFrame();
    bridge.pageLost();
    makeReady();
    bridge.setContent("text", record("t"));
    page.answerAll(4);
    EXPECT_FALSE(bridge.showsPlainText());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(heights.back(), "t:4");
}

// The plain text is rewrapped by a new width; its height goes where an
// image's would.
TEST_F(UnrenderableTextTest, APlainTextResizedReportsItsNewHeight) {
    std::vector<double> reported;
    bridge.setOnImageSizeChange([&](double h) { reported.push_back(h); });
    bridge.plainTextResized(30);
    EXPECT_TRUE(reported.empty()) << "nothing shows as plain text yet";
    makeReady();
    bridge.setContent("bomb", nullptr);
    bridge.pageLost();
    bridge.plainTextResized(80);
    EXPECT_EQ(reported, (std::vector<double>{80}));
}

// The page asks for a remote image only when the reader clicks it; only web
// addresses are fetched, and the image goes back to the page as data.
TEST_F(MarkdownBridgeCoreTest, RemoteImagesAreAskedForOnlyByWebAddress) {
    std::vector<std::string> wanted;
    bridge.setOnRemoteImageWanted([&](const std::string& url) { wanted.push_back(url); });
    makeReady();
    for (const char* address :
         {"https://example.org/a.png", "HTTP://example.org/b.png", "file:///etc/passwd",
          "qrc:/morlane/markdown/index.html", "javascript:alert(1)", ""}) {
        bridge.receiveMessage("mdRemoteImageWanted", std::string(address));
    }
    bridge.receiveMessage("mdRemoteImageWanted", std::nullopt);
    EXPECT_EQ(wanted,
              (std::vector<std::string>{"https://example.org/a.png", "HTTP://example.org/b.png"}));
    page.log.clear();
    bridge.showRemoteImage("https://example.org/a.png", "data:image/png;base64,AAAA");
    bridge.showRemoteImage("https://example.org/b.png", "");  // the fetch failed
    EXPECT_EQ(page.log,
              (std::vector<std::string>{R"(showRemoteImage("https://example.org/a.png", )"
                                        R"("data:image/png;base64,AAAA"))",
                                        R"(showRemoteImage("https://example.org/b.png", ""))"}));
}

TEST_F(MarkdownBridgeCoreTest, AnswersAfterTheBridgeIsGoneAreDropped) {
    ScriptedPage otherPage;
    auto doomed = std::make_unique<MarkdownBridgeCore>(scheduler, otherPage);
    doomed->receiveMessage("mdPreviewDidReady", std::nullopt);
    doomed->setContent("x", record("x"));
    doomed.reset();
    // A page torn down with its view answers every pending script with
    // nothing: no failure is logged for a view that is gone.
    const std::string out = capturedConsole([&] {
        while (!otherPage.calls.empty()) otherPage.failNext("the page gave no result");
    });
    EXPECT_EQ(out, "");
    scheduler.advance(1);
    EXPECT_TRUE(heights.empty());
}

TEST_F(MarkdownBridgeCoreTest, ACompletionMayDestroyTheBridge) {
    ScriptedPage otherPage;
    auto doomed = std::make_unique<MarkdownBridgeCore>(scheduler, otherPage);
    doomed->receiveMessage("mdPreviewDidReady", std::nullopt);
    int calls = 0;
    doomed->setContent("a", [&](double) {
        ++calls;
        doomed.reset();
    });
    otherPage.answerAll();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(doomed, nullptr);
}

}  // namespace
}  // namespace morlane
