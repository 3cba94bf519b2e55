#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWebEnginePage>

#include "conversation/markdown/ContentWebView.h"
#include "tests/conversation/ReplyViewHarness.h"

namespace morlane::test {
namespace {

// A reply with everything a reply tends to hold.
const std::string kRichReply = R"(## Sorting a list

Here is a **quick** way, with `std::sort` and a [reference](https://en.cppreference.com/w/cpp/algorithm/sort):

```cpp
#include <algorithm>
#include <vector>

int main() {
    std::vector<int> v{3, 1, 2};
    std::sort(v.begin(), v.end());  // ascending
    return v.front();
}
```

1. Include the header
2. Call `sort`
   - with a comparator for other orders
   - or `std::ranges::sort`
3. Done

| Algorithm | Average | Stable |
|:--|:-:|--:|
| quick sort | n log n | no |
| merge sort | n log n | yes |

> Note: `std::stable_sort` keeps equal elements in order.

---
That's all.)";

class MarkdownRenderingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.waitReady()) << "the page never became ready"; }
    int count(const char* selector) {
        return h
            .js(QStringLiteral("document.querySelectorAll(%1).length")
                    .arg(jsonString(QString::fromUtf8(selector))))
            .toInt();
    }
    ReplyViewHarness h;
};

TEST_F(MarkdownRenderingTest, RendersCodeTablesListsAndQuotes) {
    // A height measured before the page's last layout (a busy machine lays
    // the highlighted code out later) is followed by the page's own report.
    std::optional<double> reported;
    h.view->setOnImageSizeChange([&](double later) { reported = later; });
    const auto height = h.render(kRichReply);
    ASSERT_TRUE(height);
    if (!reported) reported = height;
    EXPECT_GT(*height, 300);
    EXPECT_EQ(count("#content h2"), 1);
    EXPECT_EQ(count("#content pre code.language-cpp"), 1);
    EXPECT_GT(count("#content pre code .hljs-keyword"), 0)
        << "the labelled code block is highlighted";
    EXPECT_EQ(count("#content ol > li"), 3);
    EXPECT_EQ(count("#content ol > li > ul > li"), 2);
    EXPECT_EQ(count("#content table th"), 3);
    EXPECT_EQ(count("#content table td"), 6);
    EXPECT_EQ(count("#content th.align-center"), 1);
    EXPECT_EQ(count("#content td.align-right"), 2);
    EXPECT_EQ(count("#content blockquote"), 1);
    EXPECT_EQ(count("#content a[href='https://en.cppreference.com/w/cpp/algorithm/sort']"), 1);
    EXPECT_EQ(count("#content hr"), 1);
    // The measured height is the content's, not the window's.
    int measured = 0;
    EXPECT_TRUE(waitUntil([&] {
        measured = h.js(QString::fromUtf16(kContentHeightScript)).toInt();
        return measured == static_cast<int>(*reported);
    })) << "the page measures "
        << measured << ", the view was told " << *reported;
}

// Words and code break only where they would overflow: a table in a narrow
// reply keeps each cell's words whole and scrolls sideways, while a word
// longer than the whole column still wraps instead of running out of it.
TEST(MarkdownWrappingTest, LongWordsAndCodeBreakOnlyWhereTheyWouldOverflow) {
    ReplyViewHarness narrow(260);
    ASSERT_TRUE(narrow.waitReady());
    const std::string longWord(120, 'w');
    const auto height = narrow.render(
        "| Setting | Meaning | Default |\n|--|--|--|\n"
        "| `maximumConnectionCount` | concurrentconnections | unlimitedbydefault |\n"
        "| `idleTimeoutSeconds` | secondswithoutbytes | sixtyseconds |\n\n" +
        longWord);
    ASSERT_TRUE(height);
    // The lines each text of the selector's elements is set on, at most.
    const auto mostLines = [&](const char* selector) {
        return narrow
            .js(QStringLiteral(
                    "Math.max(...Array.from(document.querySelectorAll(%1)).map(cell => {"
                    "  const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);"
                    "  let most = 0;"
                    "  while (walker.nextNode()) {"
                    "    const range = document.createRange();"
                    "    range.selectNodeContents(walker.currentNode);"
                    "    const tops = new Set(Array.from(range.getClientRects(),"
                    "                                    r => Math.round(r.top)));"
                    "    most = Math.max(most, tops.size);"
                    "  }"
                    "  return most;"
                    "}))")
                    .arg(jsonString(QString::fromUtf8(selector))))
            .toInt();
    };
    EXPECT_EQ(mostLines("#content td, #content th"), 1) << "a word in a cell was split";
    EXPECT_TRUE(narrow
                    .js(QStringLiteral("(() => { const t = document.querySelector('#content "
                                       "table'); return t.scrollWidth > t.clientWidth; })()"))
                    .toBool())
        << "the wide table scrolls inside the reply";
    EXPECT_GT(mostLines("#content > p"), 1) << "a word longer than the line wraps";
    EXPECT_LE(narrow.js(QStringLiteral("document.body.scrollWidth")).toInt(),
              narrow.js(QStringLiteral("document.body.clientWidth")).toInt());
    narrow.screenshot(QStringLiteral("reply-narrow-wrapping"));
}

struct HostileCase {
    const char* name;
    std::string markdown;
    const char* mustBeAbsent;  // selector that finds nothing once sanitised
    const char* mustRemain;    // the harmless part that is still shown
};

TEST_F(MarkdownRenderingTest, HostileMarkupIsSanitised) {
    const HostileCase cases[] = {
        {"script", "before <script>window.pwned = 1</script> after", "#content script",
         "#content p"},
        {"scriptBlock", "<script>\nwindow.pwned = 1\n</script>\n\ntext", "#content script",
         "#content p"},
        {"onerror", R"(<img src="x" onerror="window.pwned = 1">)", "#content [onerror]",
         "#content img"},
        {"onclick", R"(<a href="https://example.org" onclick="window.pwned = 1">x</a>)",
         "#content [onclick]", "#content a[href='https://example.org']"},
        {"javascriptLink", "[click](javascript:window.pwned=1)", "#content a[href^='javascript']",
         "#content p"},
        {"javascriptHtmlLink", R"(<a href="javascript:window.pwned=1">x</a>)", "#content a[href]",
         "#content a"},
        {"dataLink", R"(<a href="data:text/html,<script>1</script>">x</a>)", "#content a[href]",
         "#content a"},
        {"fileLink", R"(<a href="file:///etc/passwd">x</a>)", "#content a[href]", "#content a"},
        {"iframe", R"(<iframe src="https://example.org"></iframe> text)", "#content iframe",
         "#content"},
        {"form", R"(<form action="https://example.org"><input name="a"><button>go</button></form>)",
         "#content form, #content input, #content button", "#content"},
        {"style", R"(<p style="position:fixed;top:0">styled</p><style>body{display:none}</style>)",
         "#content [style], #content style", "#content p"},
        {"target", R"(<a href="https://example.org" target="_blank">x</a>)", "#content [target]",
         "#content a[href]"},
        {"svg", R"(<svg><script>window.pwned=1</script></svg>)", "#content svg, #content script",
         "#content"},
        // Replies without raw HTML or addresses: their markup is the
        // engine's and its highlighter's, put in without the sanitiser.
        {"fenceLanguage", "```\"><img src=x onerror=window.pwned=1>\nx\n```",
         "#content img, #content [onerror]", "#content pre code"},
        {"inlineCode", "`<script>window.pwned = 1</script>` and `<img src=x onerror=a()>`",
         "#content script, #content img", "#content p code"},
        {"entities", "&lt;img src=x onerror=window.pwned=1&gt; &#60;script&#62;",
         "#content img, #content script", "#content p"},
        {"highlightedMarkup",
         "```html\n</code></pre><img src=x onerror=\"window.pwned=1\"><script>window.pwned=1"
         "</script>\n```",
         "#content img, #content script, #content [onerror]", "#content pre code span"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.js(QStringLiteral("window.pwned = 0"));
        ASSERT_TRUE(h.render(c.markdown));
        EXPECT_EQ(count(c.mustBeAbsent), 0);
        EXPECT_GT(count(c.mustRemain), 0);
        EXPECT_EQ(h.js(QStringLiteral("window.pwned")).toInt(), 0);
        // Let a stray image error or script run, if any got through.
        QTest::qWait(50);
        EXPECT_EQ(h.js(QStringLiteral("window.pwned")).toInt(), 0);
    }
}

// Whatever the reply holds reaches the page unchanged: read back from a
// code block, where Markdown leaves text alone.
TEST_F(MarkdownRenderingTest, ScriptLiteralsReadBackFromACodeBlock) {
    const std::string awkward =
        "quotes \" ' and `backquotes` ${template} \\` \\\" \\\\ {braces} </script> \xe2\x80\xa8 "
        "\xe2\x80\xa9 "
        "日本語 😀 end\\";
    ASSERT_TRUE(h.render("```\n" + awkward + "\n```"));
    const QString shown =
        h.js(QStringLiteral("document.querySelector('#content pre code').textContent")).toString();
    EXPECT_EQ(shown, QString::fromStdString(awkward + "\n"));
}

TEST_F(MarkdownRenderingTest, EmptyContentRendersAnEmptyPageAndStillReportsAHeight) {
    ASSERT_TRUE(h.render("some text"));
    const auto empty = h.render("");
    ASSERT_TRUE(empty);
    EXPECT_LT(*empty, 40);
    EXPECT_EQ(count("#content *"), 0);
}

// Streaming re-renders from the block before the first change: at every cut
// of these texts the page must hold exactly what a fresh render of the same
// text holds.
TEST_F(MarkdownRenderingTest, RenderingPieceByPieceEqualsRenderingAtOnce) {
    const std::string texts[] = {
        kRichReply,
        "para one\nstill one\n\n- a\n- b\n\n  loose\n- c\n\nfoo\n---\nbar\n===\n\n    indented\n   "
        " code\n\n"
        "> quote\nlazy\n\n1. one\n1) two\n\n```js\nlet a = 1;\n```\n~~~\nunclosed",
        "text\n# heading\ntext\n- item\n+ other\n\n* * *\n| a | b |\n|---|---|\n| 1 | 2 |\nafter "
        "table\n\n"
        "[ref]: https://example.org\n\n[ref] and <b>bold html</b>\n\n<div>\nblock\n</div>",
        // What the page puts between blocks, written by the reply itself.
        "a\n\n`<hr data-block-end>`\n\n    <hr data-block-end>\n\n- b\n\n<hr data-block-end>\n\nc",
    };
    for (const auto& text : texts) {
        const QString script = QStringLiteral(R"((function (text) {
  const content = document.getElementById('content');
  const failures = [];
  for (let cut = 1; cut <= text.length; cut += 3) {
    markdownPreview(text.slice(0, cut));
    const streamed = content.innerHTML;
    markdownPreview('');
    markdownPreview(text.slice(0, cut));
    if (content.innerHTML !== streamed) failures.push(cut);
    markdownPreview('');
    for (let back = Math.max(1, cut - 40); back < cut; back += 7) markdownPreview(text.slice(0, back));
    markdownPreview(text.slice(0, cut));
  }
  return failures.join(',');
})(%1))")
                                   .arg(jsonString(QString::fromStdString(text)));
        EXPECT_EQ(h.js(script).toString(), QString()) << "cuts that differ, in:\n" << text;
    }
}

// A streaming reply sends only its new end: at every cut the page must hold
// what a fresh render of the whole text holds, also where a line end "\r\n"
// or a character past U+FFFF is cut in two; a continuation of a text of
// another length is refused and changes nothing.
TEST_F(MarkdownRenderingTest, AContinuedTextShowsAsTheWholeTextWould) {
    const std::string text = kRichReply + "\r\n\r\nline\r\nend 🙂🙂 **bold**\r\n";
    const QString script = QStringLiteral(R"((function (text) {
  const content = document.getElementById('content');
  const failures = [];
  markdownPreview('');
  let shown = '';
  for (let cut = 1; cut <= text.length; cut += 3) {
    markdownAppend(text.slice(shown.length, cut), shown.length);
    shown = text.slice(0, cut);
    const continued = content.innerHTML;
    markdownPreview('');
    markdownPreview(shown);
    if (content.innerHTML !== continued) failures.push(cut);
  }
  const before = content.innerHTML;
  for (const length of [shown.length - 1, shown.length + 1, 0]) {
    try {
      markdownAppend('\n\nmore', length);
      failures.push('accepted ' + length);
    } catch (e) {
    }
  }
  if (content.innerHTML !== before) failures.push('changed');
  return failures.join(',');
})(%1))")
                               .arg(jsonString(QString::fromStdString(text)));
    EXPECT_EQ(h.js(script).toString(), QString());
}

// A streamed reply reaches the page in pieces of any length, cut anywhere:
// inside a code fence or its language, a table row, a list, a link, a line
// end "\r\n", a character past U+FFFF. Whatever the cuts, the page holds at
// every step what a fresh render of the same text holds, with or without
// addresses and raw HTML (which take other roads through the page).
TEST_F(MarkdownRenderingTest, PiecesAppendedAnywhereShowAsTheWholeTextWould) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"codeFence",
         "intro\n\n```cpp\nint main() {\n    return 0; // done\n}\n```\n\nafter the "
         "code\n\n```python\ndef f():\n    return \"x\"\n```"},
        {"table", "| a | b |\n|:--|--:|\n| 1 | **2** |\n| `3` | 4 |\n\ntext\n| c |\n|---|\n"},
        {"lists", "- one\n- two\n  - nested\n\n  loose\n1. first\n2. second\n\n> quoted\n> - in"},
        {"links",
         "see [the docs](https://example.org/a_b) and https://example.com/x, "
         "![pic](https://example.org/p.png) and <mailto:a@example.org>\n\n```js\nlet a;\n```"},
        {"emojiAndLineEnds",
         "emoji 🙂🙂 **bold 😀**\r\n\r\n- item 🎉\r\n- next\r\n\r\nend\r"},
        // A line that first reads as a block of its own (a rule, a
        // heading, a fence) and then, grown, joins the paragraph above it.
        {"interrupting", "foo\n***a\n\nbar\n# b\n\nbaz\n```\n\nqux\n    - x\n- y"},
        {"rawHtml", "text <b>bold</b>\n\n<div>\nblock\n</div>\n\n```js\nconst x = 1;\n```"},
        {"whole", kRichReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString script = QStringLiteral(R"((function (text) {
  const content = document.getElementById('content');
  const failures = [];
  for (const step of [1, 2, 5, 17]) {
    // Streamed first, each step kept; then each text rendered afresh.
    markdownPreview('');
    const steps = [];
    for (let cut = step; cut < text.length + step; cut += step) {
      const shown = steps.length ? steps[steps.length - 1][0] : '';
      const next = text.slice(0, Math.min(cut, text.length));
      markdownAppend(next.slice(shown.length), shown.length);
      steps.push([next, content.innerHTML]);
    }
    for (const [shown, streamed] of steps) {
      markdownPreview('');
      markdownPreview(shown);
      if (content.innerHTML !== streamed) failures.push(step + '@' + shown.length);
    }
  }
  return failures.join(',');
})(%1))")
                                   .arg(jsonString(QString::fromStdString(c.text)));
        EXPECT_EQ(h.js(script).toString(), QString()) << "steps @ lengths that differ";
    }
}

// Code is highlighted whichever road its block took to the page: with an
// address beside it (through the sanitiser) or without, whole or streamed.
TEST_F(MarkdownRenderingTest, FencedCodeIsHighlightedWithOrWithoutAddresses) {
    const std::string code = "```cpp\nint main() { return 0; }\n```";
    const std::string replies[] = {code, "[a link](https://example.org)\n\n" + code};
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply);
        ASSERT_TRUE(h.render(reply));
        EXPECT_GT(count("#content pre code.language-cpp .hljs-keyword"), 0);
        EXPECT_EQ(h.js(QStringLiteral("(function (text) { markdownPreview('');"
                                      " for (let i = 0; i < text.length; i += 4)"
                                      "   markdownAppend(text.slice(i, i + 4), i);"
                                      " return document.querySelectorAll("
                                      "   '#content pre code.language-cpp .hljs-keyword').length;"
                                      "})(%1)")
                           .arg(jsonString(QString::fromStdString(reply))))
                      .toInt(),
                  count("#content pre code.language-cpp .hljs-keyword"));
    }
}

// Text streaming after a block that no later text can change leaves that
// block's nodes where they are: a long code block is not highlighted and
// laid out again at every render of the paragraph after it. A paragraph,
// which a following line can still turn into a heading, is rendered again.
TEST_F(MarkdownRenderingTest, BlocksThatEndForGoodKeepTheirNodesWhileTextGrowsAfterThem) {
    struct Case {
        const char* name;
        std::string block;
        bool kept;
    };
    const Case cases[] = {
        {"fence", "```cpp\nint main() { return 0; }\n```", true},
        {"heading", "## Step one", true},
        {"setextHeading", "Step one\n===", true},
        {"rule", "***", true},
        {"paragraph", "a paragraph", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString script = QStringLiteral(R"((function (block) {
  const content = document.getElementById('content');
  const start = block + '\n\nafter';
  markdownPreview(start);
  const first = content.firstElementChild;
  let shown = start;
  for (const piece of [' the', ' block', '\n\nand more']) {
    markdownAppend(piece, shown.length);
    shown += piece;
  }
  return content.firstElementChild === first;
})(%1))")
                                   .arg(jsonString(QString::fromStdString(c.block)));
        EXPECT_EQ(h.js(script).toBool(), c.kept);
    }
}

// A render that failed leaves the page empty; the next piece brings back the
// whole text, not just itself.
TEST_F(MarkdownRenderingTest, APieceAfterAFailedRenderShowsTheWholeText) {
    const QString script = QStringLiteral(R"((function () {
  const content = document.getElementById('content');
  const first = 'first paragraph\n\nsecond';
  const second = first + ' paragraph';
  markdownPreview(first);
  const append = content.append;
  content.append = () => { throw new Error('no room'); };
  let threw = false;
  try {
    markdownAppend(' paragraph', first.length);
  } catch (e) {
    threw = true;
  }
  content.append = append;
  markdownAppend('\n\nthird', second.length);
  const continued = content.innerHTML;
  markdownPreview('');
  markdownPreview(second + '\n\nthird');
  return [threw, continued === content.innerHTML, content.querySelectorAll('p').length].join();
})())");
    EXPECT_EQ(h.js(script).toString(), QStringLiteral("true,true,3"));
}

TEST(MarkdownViewFontTest, AFontSizeSetBeforeThePageIsReadyHolds) {
    ReplyViewHarness h;
    h.view->setFontSize(21);
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.render("text"));
    EXPECT_EQ(
        h.js(QStringLiteral("getComputedStyle(document.documentElement).fontSize")).toString(),
        QStringLiteral("21px"));
    h.view->setFontSize(15);
    EXPECT_TRUE(waitUntil([&] {
        return h.js(QStringLiteral("getComputedStyle(document.documentElement).fontSize"))
                   .toString() == QStringLiteral("15px");
    }));
}

}  // namespace
}  // namespace morlane::test
