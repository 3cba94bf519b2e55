#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QWebChannel>
#include <csignal>

#include "conversation/markdown/ContentWebView.h"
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
    // The reply is measured again with the picture in (a report may come
    // before the picture is laid out).
    EXPECT_TRUE(waitUntil([&] { return grown && *grown >= *first + 200; }))
        << "measured " << grown.value_or(-1) << " after " << *first;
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
    EXPECT_EQ(runPageScript(*other->webview()->page(),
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

// What the page's channel describes the application's object as, read as
// the page reads it: the answer to a channel's first message.
QJsonObject channelDescription(ReplyViewHarness& h) {
    const QVariant sent = h.js(QStringLiteral(R"((function () {
  const transport = qt.webChannelTransport;
  const pageHandler = transport.onmessage;
  transport.onmessage = (message) => {
    const data = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
    if (data.id !== 900001) return pageHandler(message);
    transport.onmessage = pageHandler;
    window.describedObjects = JSON.stringify(data.data);
  };
  transport.send(JSON.stringify({ type: QWebChannelMessageTypes.init, id: 900001 }));
  return true;
})())"));
    if (!sent.toBool()) {
        ADD_FAILURE() << "the page's world has no channel to ask";
        return {};
    }
    QString described;
    const bool answered = waitUntil([&] {
        described = h.js(QStringLiteral("window.describedObjects ?? ''")).toString();
        return !described.isEmpty();
    });
    if (!answered) ADD_FAILURE() << "the channel never described its objects";
    return QJsonDocument::fromJson(described.toUtf8()).object();
}

QObject* bridgeOf(ReplyViewHarness& h) {
    auto* channel = h.view->findChild<QWebChannel*>();
    return channel ? channel->registeredObjects().value(QStringLiteral("bridge")) : nullptr;
}

// The page is told of one object with one call, post, and nothing an
// object inherits: no deleteLater, no destroyed or objectNameChanged
// signal, no objectName property.
TEST(HostileReplyTest, TheChannelDescribesTheBridgeWithItsOneCallOnly) {
    ReplyViewHarness h;
    ASSERT_TRUE(h.waitReady());
    const QJsonObject objects = channelDescription(h);
    EXPECT_EQ(objects.keys().join(u' ').toStdString(), "bridge");
    const QJsonObject bridge = objects.value(QStringLiteral("bridge")).toObject();
    std::vector<std::string> methods;
    for (const QJsonValue& method : bridge.value(QStringLiteral("methods")).toArray())
        methods.push_back(method[0].toString().toStdString());
    EXPECT_EQ(methods, (std::vector<std::string>{"post", "post(QString,QVariant)"}));
    EXPECT_TRUE(bridge.value(QStringLiteral("signals")).toArray().isEmpty());
    EXPECT_TRUE(bridge.value(QStringLiteral("properties")).toArray().isEmpty());
    EXPECT_TRUE(bridge.value(QStringLiteral("enums")).toObject().isEmpty());
}

// What a script would try if one ever ran among the reply's content: reach
// the channel's transport, the channel's client, the page's handlers and
// functions. It reports what it reached.
const char* kReachForTheBridge = R"((function () {
  const reached = [];
  const attempt = (what, step) => { try { if (step()) reached.push(what); } catch (e) {} };
  attempt('transport', () => window.qt.webChannelTransport);
  attempt('send', () => { window.qt.webChannelTransport.send('{"type":6,"object":"bridge","method":3,"args":[]}'); return true; });
  attempt('client', () => typeof QWebChannel !== 'undefined');
  attempt('handlers', () => { window.webkit.messageHandlers.mdPreviewDidChanged.postMessage('reached'); return true; });
  attempt('functions', () => typeof markdownPreview !== 'undefined' || typeof getMarkdownSize !== 'undefined');
  document.body.dataset.reached = reached.join(' ');
  return reached.join(' ');
})())";

// The reply's content lives in the page's main world, and the page's
// scripts and its channel in another: markup that tries to script its way
// to the bridge runs nothing, and a script that did run there would find
// neither the channel nor the page's handlers. No message reaches the
// application from there, and the page's own line still works.
TEST(HostileReplyTest, AHostileReplyCannotReachTheChannel) {
    ReplyViewHarness h;
    ASSERT_TRUE(h.waitReady());
    std::vector<std::string> heard;
    h.view->setTextDidChanged([&](const QString& text) { heard.push_back(text.toStdString()); });
    const QString attack = QString::fromUtf8(kReachForTheBridge);
    const std::string escaped = attack.toHtmlEscaped().toStdString();
    ASSERT_TRUE(h.render("a reply\n\n<script>" + attack.toStdString() +
                         "</script>\n\n<img src=\"x\" onerror=\"" + escaped +
                         "\">\n\n<iframe srcdoc=\"<script>" + escaped +
                         "</script>\"></iframe>\n\n[link](javascript:" +
                         QUrl::toPercentEncoding(attack).toStdString() + ")"));
    QWebEnginePage& page = *h.view->webview()->page();
    EXPECT_FALSE(
        runScript(page, QStringLiteral("document.body.dataset.reached !== undefined")).toBool())
        << "a script of the reply ran";

    // As if one had run: it finds nothing to call.
    const QVariant reached = runScript(page, attack);
    ASSERT_TRUE(reached.isValid());
    EXPECT_EQ(reached.toString().toStdString(), "");
    QTest::qWait(500);
    EXPECT_TRUE(heard.empty()) << "the reply's world reached the application";

    // The page's own world reaches it as before.
    ASSERT_NE(bridgeOf(h), nullptr);
    h.js(QStringLiteral("window.webkit.messageHandlers.mdPreviewDidChanged.postMessage('x')"));
    ASSERT_TRUE(waitUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{"x"});
}

// A renderer taken over can say anything the channel understands. Asked
// for every member an object inherits (by number and by name), to rename
// the bridge or to tell it of its signals, the channel finds none of them:
// the bridge lives on, unchanged, and carries the page's messages.
TEST(HostileReplyTest, TheChannelOffersATakenOverRendererNothingButPost) {
    ReplyViewHarness h;
    ASSERT_TRUE(h.waitReady());
    QPointer<QObject> bridge = bridgeOf(h);
    ASSERT_FALSE(bridge.isNull());
    bool measured = false;
    h.view->setOnImageSizeChange([&](double) { measured = true; });
    const QVariant sent = h.js(QStringLiteral(R"((function () {
  const transport = qt.webChannelTransport;
  const types = QWebChannelMessageTypes;
  const send = (message) => transport.send(JSON.stringify(Object.assign({ object: 'bridge' }, message)));
  const members = [1, 2, 3, 4, 5, 6, 7, 8, 9, 'deleteLater', 'destroyed', 'objectNameChanged',
                   'deleteLater()', 'destroyed(QObject*)'];
  for (const member of members) send({ type: types.invokeMethod, method: member, args: [], id: 1000 });
  for (const signal of [0, 1, 2, 3]) send({ type: types.connectToSignal, signal });
  for (const property of [0, 1]) send({ type: types.setProperty, property, value: 'taken' });
  // Last, one call that is there: once it arrives, all of the above have.
  send({ type: types.invokeMethod, method: 'post', args: ['mdImageDidLoaded', 'x'], id: 1001 });
  return true;
})())"));
    ASSERT_TRUE(sent.toBool());
    ASSERT_TRUE(waitUntil([&] { return measured; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_FALSE(bridge.isNull());
    EXPECT_EQ(bridge->objectName().toStdString(), "");
    EXPECT_EQ(bridgeOf(h), bridge.data());
    // Nor can the bridge be asked by name, from anywhere, for what it lacks.
    EXPECT_FALSE(QMetaObject::invokeMethod(bridge, "deleteLater"));

    // The page's own messages still arrive.
    measured = false;
    h.js(QStringLiteral("window.webkit.messageHandlers.mdImageDidLoaded.postMessage('x')"));
    EXPECT_TRUE(waitUntil([&] { return measured; }));
    ASSERT_TRUE(h.render("**still** rendering"));
    EXPECT_EQ(count(h, "#content strong"), 1);
}

}  // namespace
}  // namespace morlane::test
