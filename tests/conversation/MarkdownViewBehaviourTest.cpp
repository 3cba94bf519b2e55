#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <csignal>
#include <thread>

#include "conversation/markdown/ContentWebView.h"
#include "conversation/markdown/WebViewLease.h"
#include "tests/conversation/ReplyViewHarness.h"
#include "tests/support/LoopbackServer.h"
#include "ui-kit/NamedColors.h"

namespace morlane::test {
namespace {

const std::string kLookReply = R"(### Reading a file line by line

Open it with `std::ifstream` and read with **`std::getline`** — see the [reference](https://en.cppreference.com).

```python
def lines(path):
    with open(path) as f:
        for n, line in enumerate(f, 1):
            yield n, line.rstrip("\n")  # keep it lazy
```

- Works for *large* files
- Stops at the first error
  1. nested step
  2. another one

| Mode | Flag | Default |
|---|:-:|--:|
| text | `"r"` | yes |
| binary | `"rb"` | no |

> Tip: prefer `pathlib` for paths.)";

void checkLook(bool dark, const QString& name) {
    ReplyViewHarness h(560, dark);
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.render(kLookReply));
    const QImage image = h.screenshot(name);
    const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
    // The page paints the reply box's colour, whatever the window around it
    // (the screen's pixels are checked on the quiet display: a widget's grab
    // shows a page as if the engine drew no background).
    const QColor box = NamedColors::whiteGray500().color(scheme);
    EXPECT_EQ(h.js(QStringLiteral("getComputedStyle(document.documentElement).backgroundColor"))
                  .toString(),
              QStringLiteral("rgb(%1, %2, %3)").arg(box.red()).arg(box.green()).arg(box.blue()));
    EXPECT_EQ(h.view->webview()->page()->backgroundColor(), box);
    // The text takes the named text colour, not the desktop's.
    const QString color =
        h.js(QStringLiteral("getComputedStyle(document.querySelector('#content p')).color"))
            .toString();
    const QColor text = NamedColors::systemBlack().color(scheme);
    EXPECT_EQ(color,
              QStringLiteral("rgb(%1, %2, %3)").arg(text.red()).arg(text.green()).arg(text.blue()));
    EXPECT_EQ(h.js(QStringLiteral("document.documentElement.dataset.theme")).toString(),
              dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

TEST(MarkdownViewLookTest, LightReply) {
    checkLook(false, QStringLiteral("markdown-reply-light"));
}
TEST(MarkdownViewLookTest, DarkReply) {
    checkLook(true, QStringLiteral("markdown-reply-dark"));
}

// Links are clicked through the engine's render widget, as a person would.
TEST(MarkdownViewLinkTest, ClickedLinksOpenOutsideOnlyForWebAndMailAndThePageStays) {
    ReplyViewHarness h;
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.render("reply text that must stay"));
    struct LinkCase {
        const char* href;
        bool opens;
        const char* opened = nullptr;  // what the desktop gets, when not `href`
    };
    const LinkCase cases[] = {
        {"https://example.org/path?q=1", true},
        {"http://example.org/", true},
        {"mailto:someone@example.org", true},
        // Some mail programs obey any field of a mail link.
        {"mailto:someone@example.org?subject=Hi&attach=/etc/shadow&body=text", true,
         "mailto:someone@example.org?subject=Hi&body=text"},
        {"file:///etc/hostname", false},
        {"morlane-oauth://oauth?code=stolen", false},
        {"data:text/html,<b>replaced</b>", false},
        {"ftp://example.org/file", false},
        {"qrc:/morlane/markdown/index.html", false},
    };
    // The sanitiser keeps most of these out of a reply; the anchors are put
    // in directly to check the view's own policy behind it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        h.opened.clear();
        const QVariantList r = h.js(QStringLiteral(R"((function (href) {
  document.getElementById('probe')?.remove();
  const a = document.createElement('a');
  a.href = href; a.textContent = 'the link'; a.id = 'probe';
  document.getElementById('content').append(a);
  const r = a.getBoundingClientRect();
  return [r.left, r.top, r.width, r.height];
})(%1))")
                                        .arg(jsonString(QString::fromUtf8(c.href))))
                                   .toList();
        ASSERT_EQ(r.size(), 4);
        const QRect rect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
        h.view->setFixedHeight(h.js(QString::fromUtf16(kContentHeightScript)).toInt());
        ASSERT_FALSE(rect.isEmpty());
        QWidget* proxy = h.view->webview()->focusProxy();
        ASSERT_NE(proxy, nullptr);
        // The click lands on the link once the page's view has grown over it,
        // on the widget's side and in the page's own viewport.
        const QString hit = QStringLiteral("document.elementFromPoint(%1, %2)?.id ?? ''")
                                .arg(rect.center().x())
                                .arg(rect.center().y());
        ASSERT_TRUE(waitUntil([&] {
            return proxy->rect().contains(rect.center()) &&
                   h.js(hit).toString() == QStringLiteral("probe");
        }));
        QTest::mouseClick(proxy, Qt::LeftButton, {}, rect.center());
        if (c.opens) {
            EXPECT_TRUE(waitUntil([&] { return !h.opened.empty(); }, 5000));
            ASSERT_EQ(h.opened.size(), 1u);
            EXPECT_EQ(h.opened[0], QUrl(QString::fromUtf8(c.opened ? c.opened : c.href)));
        } else {
            // Nothing is to be opened: a while for a wrong opening to show.
            QTest::qWait(400);
            EXPECT_TRUE(h.opened.empty());
        }
        EXPECT_EQ(h.view->webview()->page()->url(), MarkdownWebView::pageUrl());
        EXPECT_TRUE(h.js(QStringLiteral("document.body.textContent"))
                        .toString()
                        .contains(QStringLiteral("reply text that must stay")));
    }
}

TEST(MarkdownViewLinkTest, TheContextMenuIsOff) {
    ReplyViewHarness h;
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.render("right-click me"));
    QWidget* proxy = h.view->webview()->focusProxy();
    ASSERT_NE(proxy, nullptr);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 10),
                            proxy->mapToGlobal(QPoint(20, 10)));
    QApplication::sendEvent(proxy, &event);
    // No menu is to open: a while for a wrong one to show.
    QTest::qWait(300);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Vertical wheels over a reply scroll the list around it; sideways ones
// scroll the reply's wide code.
TEST(MarkdownViewWheelTest, VerticalWheelsScrollTheListAndSidewaysOnesTheCode) {
    QtScheduler scheduler;
    WebViewPool pool(scheduler);
    QScrollArea list;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    auto* cell = new QWidget;
    WebViewLease lease(pool, *cell);
    auto* cellLayout = new QVBoxLayout(cell);
    cellLayout->addWidget(lease.view());
    layout->addWidget(cell);
    auto* filler = new QWidget;
    filler->setFixedHeight(2000);
    layout->addWidget(filler);
    list.setWidget(column);
    list.setWidgetResizable(true);
    list.resize(500, 400);
    list.show();
    ASSERT_TRUE(waitUntil([&] { return lease->pageLoaded(); }));
    std::optional<double> height;
    lease->setContent("```\n" + std::string(400, 'x') + "\n```\n\nwide code above",
                      [&](double h) { height = h; });
    ASSERT_TRUE(waitUntil([&] { return height.has_value(); }));
    lease->setFixedHeight(static_cast<int>(*height));
    MarkdownWebView* web = asWebView(lease.view());
    ASSERT_NE(web, nullptr);
    QWidget* proxy = web->webview()->focusProxy();
    ASSERT_NE(proxy, nullptr);
    // The wheels go to the page once its view has the reply's height.
    ASSERT_TRUE(waitUntil([&] { return proxy->height() == static_cast<int>(*height); }));
    auto wheel = [&](QPoint angle) {
        const QPoint at(40, 20);
        QWheelEvent event(at, proxy->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(proxy, &event);
    };
    auto codeScroll = [&] {
        return runPageScript(*web->webview()->page(),
                             QStringLiteral("document.querySelector('pre').scrollLeft"))
            .toInt();
    };
    wheel(QPoint(0, -120));
    EXPECT_TRUE(waitUntil([&] { return list.verticalScrollBar()->value() > 0; }, 3000));
    EXPECT_EQ(codeScroll(), 0);

    const int listValue = list.verticalScrollBar()->value();
    wheel(QPoint(-120, 0));
    EXPECT_TRUE(waitUntil([&] { return codeScroll() > 0; }, 5000));
    EXPECT_EQ(list.verticalScrollBar()->value(), listValue);
    lease.view()->setParent(nullptr);
}

// A first reply arrives while the web engine is still starting: its words
// show as they stand until the page has rendered them, never an empty box.
TEST(MarkdownViewStandInTest, TextBeforeThePageIsReadyShowsPlainUntilRendered) {
    ReplyViewHarness h;
    ASSERT_FALSE(h.view->pageLoaded()) << "the page should still be loading";
    QLabel* plain = h.view->plainText();
    ASSERT_NE(plain, nullptr);

    h.view->setContent({});
    EXPECT_FALSE(plain->isVisible()) << "an empty reply shows nothing";

    std::optional<double> height;
    h.view->setContent("**Hello** there, a first reply",
                       [&](double measured) { height = measured; });
    EXPECT_TRUE(plain->isVisible());
    EXPECT_EQ(plain->text(), QStringLiteral("**Hello** there, a first reply"));
    h.view->setFixedHeight(60);
    h.screenshot(QStringLiteral("markdown-reply-stand-in"));

    ASSERT_TRUE(waitUntil([&] { return height.has_value(); }, 60000));
    EXPECT_FALSE(plain->isVisible());
    EXPECT_EQ(h.js(QStringLiteral("document.querySelector('strong').textContent")).toString(),
              QStringLiteral("Hello"));
    // Once the page draws, later text goes straight to it.
    ASSERT_TRUE(h.render("and a second one"));
    EXPECT_FALSE(plain->isVisible());
}

// An image that arrives after the text (here: when the reader clicks its
// placeholder) enlarges the reply, and the new height reaches the holder
// through the image callback.
TEST(MarkdownViewImageTest, ALateImageGrowsTheHeight) {
    QImage picture(64, 240, QImage::Format_RGB32);
    picture.fill(QColor(0x33, 0x99, 0xcc));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    LoopbackServer server;
    server.route("GET", "/picture.png", [&](const LoopbackServer::Request&) {
        // Late enough that the text is measured before the picture is in.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        LoopbackServer::Reply reply;
        reply.contentType = "image/png";
        reply.body = png.toStdString();
        return reply;
    });
    ReplyViewHarness h;
    ASSERT_TRUE(h.waitReady());
    std::optional<double> grown;
    h.view->setOnImageSizeChange([&](double height) { grown = height; });
    const auto first = h.render("Before the picture\n\n![a picture](" + server.baseUrl() +
                                "/picture.png" + ")\n\nafter");
    ASSERT_TRUE(first);
    // The placeholder's picture sign comes from a font that may load after
    // the first measure and move the placeholder: the click goes where it
    // stands once the fonts are in and the page has reported its height.
    ASSERT_TRUE(waitUntil([&] {
        return h.js(QStringLiteral("document.fonts.status")).toString() == QStringLiteral("loaded");
    }));
    const auto reported = [&] { return grown.value_or(*first); };
    ASSERT_TRUE(waitUntil([&] {
        return h.js(QString::fromUtf16(kContentHeightScript)).toInt() ==
               static_cast<int>(std::ceil(reported()));
    }));
    const double before = reported();
    const QVariantList r = h.js(QStringLiteral(R"((function () {
  const r = document.querySelector('#content .remote-image').getBoundingClientRect();
  return [r.left, r.top, r.width, r.height];
})())"))
                               .toList();
    ASSERT_EQ(r.size(), 4);
    // The engine routes a click by what its last frame shows: on a busy
    // machine the page's frame can come later than the page says it is laid
    // out, and a click before it reaches nothing. Clicked again each second
    // until the picture is asked for.
    const auto asked = [&] { return !server.requests().empty(); };
    ASSERT_TRUE(waitUntil([&] {
        if (asked()) return true;
        QTest::mouseClick(h.view->webview()->focusProxy(), Qt::LeftButton, {},
                          QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()).center());
        return waitUntil(asked, 1000);
    })) << "a click on the placeholder never asked for the picture";
    // A report may come before the picture is laid out: the height grows
    // once it is.
    ASSERT_TRUE(waitUntil([&] { return grown && *grown >= before + 200; }))
        << "measured " << grown.value_or(-1) << " after " << before << "; the page: "
        << h.js(QStringLiteral(R"((function () {
  const p = document.querySelector('#content .remote-image');
  const i = document.querySelector('#content img');
  return (p ? 'placeholder ' + p.className : 'no placeholder') +
         (i ? ', picture ' + i.complete + ' ' + i.naturalHeight + ' ' + i.height : ', no picture') +
         ', content ' + document.getElementById('content').getBoundingClientRect().height;
})())"))
               .toString()
               .toStdString()
        << ", the server was asked " << server.requests().size() << " times";
    h.view->setFixedHeight(static_cast<int>(*grown));
    h.screenshot(QStringLiteral("markdown-reply-image"));
}

// The page's layout may change after a render was measured with no new
// width (the first layout of a page that has just got its size did): the
// holder gets the new height, or its row stays cut at the old one.
TEST(MarkdownViewResizeTest, AHeightChangedWithoutANewWidthIsReported) {
    ReplyViewHarness h;
    ASSERT_TRUE(h.waitReady());
    const auto first = h.render("A short reply\n\nin two paragraphs.");
    ASSERT_TRUE(first);
    std::optional<double> changed;
    h.view->setOnImageSizeChange([&](double height) { changed = height; });
    h.js(QStringLiteral("document.getElementById('content').style.paddingBottom = '80px'"));
    ASSERT_TRUE(waitUntil([&] { return changed && *changed >= *first + 70; }))
        << "measured " << changed.value_or(-1) << " after " << *first;
}

// A renderer that goes away comes back with the reply it showed.
TEST(MarkdownViewRendererTest, AKilledRendererReloadsAndRendersTheTextAgain) {
    ReplyViewHarness h;
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.render("**still here** after a crash"));
    QWebEnginePage* page = h.view->webview()->page();
    const qint64 pid = page->renderProcessPid();
    ASSERT_GT(pid, 0);
    bool ended = false;
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page, [&] { ended = true; });
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_TRUE(waitUntil([&] {
        return h.view->pageLoaded() &&
               h.js(QStringLiteral("document.querySelector('#content strong')?.textContent ?? ''"))
                       .toString() == QStringLiteral("still here");
    }));
    EXPECT_NE(page->renderProcessPid(), pid);
}

}  // namespace
}  // namespace morlane::test
