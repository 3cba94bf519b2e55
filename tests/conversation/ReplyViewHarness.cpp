#include "tests/conversation/ReplyViewHarness.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPalette>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "conversation/markdown/ContentWebView.h"
#include "conversation/markdown/PageScriptRunner.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane::test {

QVariant runScript(QWebEnginePage& page, const QString& script, int milliseconds, quint32 world) {
    auto result = std::make_shared<std::optional<QVariant>>();
    page.runJavaScript(script, world, [result](const QVariant& v) { *result = v; });
    if (!waitUntil([&] { return result->has_value(); }, milliseconds)) return {};
    return **result;
}

QVariant runPageScript(QWebEnginePage& page, const QString& script, int milliseconds) {
    return runScript(page, script, milliseconds, PageScriptRunner::kPageWorld);
}

QImage settledGrab(QWidget& widget) {
    QImage last = widget.grab().toImage();
    int alike = 0;
    for (int i = 0; i < 100 && alike < 3; ++i) {
        QTest::qWait(100);
        QImage next = widget.grab().toImage();
        alike = next == last ? alike + 1 : 0;
        last = std::move(next);
    }
    return last;
}

QString jsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Base, QColor(0x1f, 0x1f, 0x22));
    p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Link, QColor(0x2a, 0x6f, 0xdb));
    return p;
}

MarkdownWebView* asWebView(MarkdownView* view) {
    auto* web = dynamic_cast<MarkdownWebView*>(view);
    if (!web) ADD_FAILURE() << "the pool lent a plain stand-in, not a web view";
    return web;
}

ReplyViewHarness::ReplyViewHarness(int width, bool dark) {
    if (dark) window.setPalette(darkPalette());
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    view = asWebView(pool.dequeueWebView(&window));
    view->setOpenURL([this](const QUrl& url) { opened.push_back(url); });
    layout->addWidget(view);
    layout->addStretch();
    window.resize(width, 400);
    window.show();
}

ReplyViewHarness::~ReplyViewHarness() {
    // The view belongs to the window's layout: the pool deletes it first.
    if (view) view->setParent(nullptr);
}

bool ReplyViewHarness::waitReady() {
    // A first page starts the renderer and GPU processes; on a machine busy
    // with a parallel build that alone can take longer than a render.
    return waitUntil([&] { return view->pageLoaded(); }, 60000);
}

std::optional<double> ReplyViewHarness::render(const std::string& markdown) {
    auto height = std::make_shared<std::optional<double>>();
    view->setContent(markdown, [height](double h) { *height = h; });
    if (!waitUntil([&] { return height->has_value(); })) return std::nullopt;
    view->setFixedHeight(static_cast<int>(**height));
    return *height;
}

QVariant ReplyViewHarness::js(const QString& script) {
    return runPageScript(*view->webview()->page(), script);
}

QImage ReplyViewHarness::screenshot(const QString& name) {
    settledGrab(window);
    QImage image;
    saveScreenshot(window, name, &image);
    return image;
}

}  // namespace morlane::test
