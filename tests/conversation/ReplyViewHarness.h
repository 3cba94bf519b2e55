#pragma once

#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversation/markdown/MarkdownWebView.h"
#include "conversation/markdown/WebViewPool.h"
#include "platform/qt/QtScheduler.h"
#include "tests/support/qt/DesktopTools.h"
#include "tests/support/qt/Palettes.h"

namespace morlane::test {

// Runs a script in the page and waits for its value (invalid on time-out).
QVariant runScript(QWebEnginePage& page, const QString& script, int milliseconds = 20000,
                   quint32 world = QWebEngineScript::MainWorld);

// Runs a script in a reply page beside the page's own scripts (their
// functions are there, not in the world of the reply's content).
QVariant runPageScript(QWebEnginePage& page, const QString& script, int milliseconds = 20000);

// The height of a reply page's content as the page's own measure gives it,
// read without the measure: that also notes the height as the one the
// program knows, and a test that reads it through there keeps the page from
// reporting a change the program has not seen.
inline constexpr char16_t kContentHeightScript[] =
    u"Math.ceil(document.getElementById('content').getBoundingClientRect().height)";

// The widget as drawn, once the web pages in it have put their last frame
// on screen: alike for 300 ms. The engine paints a newly shown part of a
// page in pieces, and on a busy machine two of them can be more than one
// short wait apart.
QImage settledGrab(QWidget& widget);

// The text as a JSON string, to put into a test's script.
QString jsonString(const QString& text);

// The web view behind a pooled reply view; a plain stand-in (the pool did
// not reach the web engine) fails the test and gives null.
MarkdownWebView* asWebView(MarkdownView* view);

// A reply view from a pool, shown in a window of the given width, with
// clicked links recorded instead of opened.
class ReplyViewHarness {
public:
    explicit ReplyViewHarness(int width = 520, bool dark = false);
    ~ReplyViewHarness();

    [[nodiscard]] bool waitReady();
    // Renders and waits for the height the completion reports.
    std::optional<double> render(const std::string& markdown);
    QVariant js(const QString& script);
    QImage screenshot(const QString& name);

    QtScheduler scheduler;
    WebViewPool pool{scheduler};
    QWidget window;
    MarkdownWebView* view = nullptr;
    std::vector<QUrl> opened;
};

}  // namespace morlane::test
