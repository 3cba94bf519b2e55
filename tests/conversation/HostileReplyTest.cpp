#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <csignal>

#include "conversation/markdown/ContentWebView.h"
#include "conversation/markdown/PageMessageBridge.h"
#include "tests/conversation/ReplyViewHarness.h"
#include "tests/support/LoopbackServer.h"

namespace morlane::test {
namespace {

QByteArray pngOf(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(0x33, 0x99, 0xcc));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// Clicks the first element the selector finds, through the engine's render
// widget, as a person would; false when there is none to click.
bool clickElement(ReplyViewHarness& h, const char* selector) {
    const QVariantList r = h.js(QStringLiteral(R"((function (selector) {
  const element = document.querySelector(selector);
  if (!element) return [];
  const r = element.getBoundingClientRect();
  return [r.left, r.top, r.width, r.height];
})(%1))")
                                    .arg(jsonString(QString::fromUtf8(selector))))
                               .toList();
    if (r.size() != 4) return false;
    const QRect rect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
    if (rect.isEmpty()) return false;
    QWidget* proxy = h.view->webview()->focusProxy();
    if (!proxy) return false;
    QTest::mouseClick(proxy, Qt::LeftButton, {}, rect.center());
    return true;
}

int count(ReplyViewHarness& h, const char* selector) {
    return h
        .js(QStringLiteral("document.querySelectorAll(%1).length")
                .arg(jsonString(QString::fromUtf8(selector))))
        .toInt();
}

// Showing a reply asks the web for nothing: its pictures are placeholders
// with their address until the reader clicks one, and only that one is
// fetched. A video's poster is dropped.
TEST(HostileReplyTest, ShowingAReplyLoadsNothingRemoteUntilAnImageIsClicked) {
    const QByteArray png = pngOf(64, 240);
    LoopbackServer beacon;
    for (const char* path : {"/img.png", "/markdown.png", "/poster.png", "/video.mp4"}) {
        beacon.route("GET", path, [&](const LoopbackServer::Request&) {
            LoopbackServer::Reply reply;
            reply.contentType = "image/png";
            reply.body = png.toStdString();
            return reply;
        });
    }
    const std::string base = beacon.baseUrl();
    ReplyViewHarness h;
    ASSERT_TRUE(h.waitReady());
    std::optional<double> grown;
    h.view->setOnImageSizeChange([&](double height) { grown = height; });
    const auto first =
        h.render("An html image <img src=\"" + base + "/img.png\" alt=\"html\">\n\n" +
                 "A Markdown image ![chart](" + base + "/markdown.png)\n\n" + "<video poster=\"" +
                 base + "/poster.png\" src=\"" + base + "/video.mp4\" controls></video>\n\nafter");
    ASSERT_TRUE(first);
    // Give any load the page might start time to reach the beacon.
    QTest::qWait(1500);
    EXPECT_TRUE(beacon.requests().empty()) << beacon.requests().front().path;
    EXPECT_EQ(count(h, "#content .remote-image"), 2);
    EXPECT_EQ(count(h, "#content [poster], #content [src]"), 0);
    EXPECT_TRUE(h.js(QStringLiteral("document.querySelector('#content .remote-image').textContent"))
                    .toString()
                    .contains(QString::fromStdString(base + "/img.png")));
    h.screenshot(QStringLiteral("hostile-reply-image-placeholders"));

    ASSERT_TRUE(clickElement(h, "#content .remote-image[data-address$='/markdown.png']"));
    ASSERT_TRUE(waitUntil([&] { return !beacon.requests().empty(); }));
    ASSERT_TRUE(waitUntil([&] { return grown.has_value(); }));
    EXPECT_GE(*grown, *first + 200) << "the reply is measured again with the picture in";
    EXPECT_EQ(count(h, "#content img[src^='data:image/png']"), 1);
    EXPECT_EQ(count(h, "#content .remote-image"), 1);
    QTest::qWait(500);
    ASSERT_EQ(beacon.requests().size(), 1u);
    EXPECT_EQ(beacon.requests()[0].path, "/markdown.png");
    h.view->setFixedHeight(static_cast<int>(*grown));
    h.screenshot(QStringLiteral("hostile-reply-image-clicked"));
}

// What the beacon answers with is checked: a page that is no picture, or a
// missing one, leaves the placeholder (marked as failed) and nothing else.
TEST(HostileReplyTest, AClickedAddressThatGivesNoPictureLeavesThePlaceholder) {
    LoopbackServer server;
    server.route("GET", "/page.png", [](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.contentType = "image/png";
        reply.body = "<html><script>alert(1)</script></html>";
        return reply;
    });
    ReplyViewHarness h;
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.render("![a](" + server.baseUrl() + "/page.png) and ![b](" + server.baseUrl() +
                         "/missing.png)"));
    ASSERT_TRUE(clickElement(h, "#content .remote-image[data-address$='/page.png']"));
    EXPECT_TRUE(waitUntil([&] { return count(h, "#content .remote-image.failed") == 1; }));
    ASSERT_TRUE(clickElement(h, "#content .remote-image[data-address$='/missing.png']"));
    EXPECT_TRUE(waitUntil([&] { return count(h, "#content .remote-image.failed") == 2; }));
    EXPECT_EQ(count(h, "#content img"), 0);
}

// A renderer that dies while rendering a text would die on it at every
// reload: the text shows as plain text with a note, in this view and any
// other, and no page renders it again.
TEST(HostileReplyTest, ATextTheRendererDiedOnShowsAsPlainTextAndIsNeverRenderedAgain) {
    ReplyViewHarness h;
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.render("a first reply"));
    QWebEnginePage* page = h.view->webview()->page();
    const qint64 pid = page->renderProcessPid();
    ASSERT_GT(pid, 0);
    bool ended = false;
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page, [&] { ended = true; });
    // The page is kept busy, so the render is still under way when its
    // renderer goes, as with a text too large to lay out.
    page->runJavaScript(
        QStringLiteral("(function () { const end = Date.now() + 5000; while (Date.now() < end); "
                       "})()"));
    const std::string deadly = "| the | text | the | renderer | died | on |";
    std::optional<double> height;
    h.view->setContent(deadly, [&](double measured) { height = measured; });
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    ASSERT_TRUE(waitUntil([&] { return height.has_value(); }));
    EXPECT_TRUE(h.view->showsPlainText());
    QLabel* plain = h.view->plainText();
    EXPECT_TRUE(plain->isVisible());
    EXPECT_TRUE(plain->text().startsWith(MarkdownWebView::plainTextNote()));
    EXPECT_TRUE(plain->text().endsWith(QString::fromStdString(deadly)));
    EXPECT_GT(*height, 20);

    // The page comes back and shows nothing of it.
    ASSERT_TRUE(waitUntil([&] { return h.view->pageLoaded(); }, 60000));
    QTest::qWait(1000);
    EXPECT_EQ(h.js(QStringLiteral("document.getElementById('content').textContent")).toString(),
              QString());
    EXPECT_TRUE(plain->isVisible());
    h.view->setFixedHeight(static_cast<int>(*height));
    h.screenshot(QStringLiteral("hostile-reply-plain-text"));

    // Another view of the program is not given it to render either.
    QWidget otherHolder;
    MarkdownWebView* other = asWebView(h.pool.dequeueWebView(&otherHolder));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(waitUntil([&] { return other->pageLoaded(); }, 60000));
    std::optional<double> otherHeight;
    other->setContent(deadly, [&](double measured) { otherHeight = measured; });
    ASSERT_TRUE(waitUntil([&] { return otherHeight.has_value(); }));
    EXPECT_TRUE(other->showsPlainText());
    QTest::qWait(300);
    EXPECT_EQ(runScript(*other->webview()->page(),
                        QStringLiteral("document.getElementById('content').textContent"))
                  .toString(),
              QString());

    // A later text renders as usual and the plain text comes down.
    ASSERT_TRUE(h.render("**formatted** again"));
    EXPECT_FALSE(h.view->showsPlainText());
    EXPECT_FALSE(plain->isVisible());
    EXPECT_EQ(h.js(QStringLiteral("document.querySelector('#content strong')?.textContent ?? ''"))
                  .toString(),
              QStringLiteral("formatted"));
}

// A table too big to lay out never becomes one: it shows as its source.
TEST(HostileReplyTest, ATableOfTooManyCellsShowsAsItsSourceText) {
    ReplyViewHarness h;
    ASSERT_TRUE(h.waitReady());
    auto table = [](int columns, int rows) {
        std::string text;
        for (int line = 0; line < rows + 2; ++line) {
            for (int c = 0; c < columns; ++c) text += line == 1 ? "|---" : "| x ";
            text += "|\n";
        }
        return text + "\nafter the table";
    };
    ASSERT_TRUE(h.render(table(250, 100)));
    EXPECT_EQ(count(h, "#content table"), 0);
    EXPECT_EQ(count(h, "#content pre code"), 1);
    EXPECT_EQ(
        h.js(QStringLiteral("document.querySelector('#content p')?.textContent ?? ''")).toString(),
        QStringLiteral("after the table"));

    ASSERT_TRUE(h.render(table(20, 50)));
    EXPECT_EQ(count(h, "#content table"), 1);
    EXPECT_EQ(count(h, "#content td"), 20 * 50);
    EXPECT_EQ(count(h, "#content pre"), 0);
}

// The channel publishes the slot every object has, deleteLater; a page that
// calls it must not take the view's only line to the application down.
TEST(HostileReplyTest, DeleteLaterLeavesTheChannelObjectInPlace) {
    ReplyViewHarness h;
    ASSERT_TRUE(h.waitReady());
    ASSERT_TRUE(h.render("text"));
    auto* bridge = h.view->findChild<PageMessageBridge*>();
    ASSERT_NE(bridge, nullptr);
    QPointer<PageMessageBridge> alive(bridge);
    ASSERT_TRUE(QMetaObject::invokeMethod(bridge, "deleteLater"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_FALSE(alive.isNull());
    // The page's messages still arrive.
    bool measured = false;
    h.view->setOnImageSizeChange([&](double) { measured = true; });
    h.js(QStringLiteral("window.webkit.messageHandlers.mdImageDidLoaded.postMessage('x')"));
    EXPECT_TRUE(waitUntil([&] { return measured; }));
}

}  // namespace
}  // namespace morlane::test
