#include "conversation/markdown/MarkdownWebView.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineProfile>

#include "conversation/PinToEdges.h"
#include "conversation/markdown/ContentWebView.h"
#include "conversation/markdown/MarkdownPage.h"
#include "conversation/markdown/PageMessageBridge.h"
#include "conversation/markdown/PageScriptRunner.h"

namespace morlane {

namespace {

const QString kPageResource = QStringLiteral(":/morlane/markdown/index.html");

PageTheme themeOf(const QPalette& palette, const QFont& font) {
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    QColor link = palette.color(QPalette::Link);
    // Many dark palettes keep the light scheme's deep blue for links.
    if (dark && link.lightness() < 140) link = QColor(0x6c, 0xb4, 0xff);
    return {.dark = dark,
            .textColor = palette.color(QPalette::WindowText).name().toStdString(),
            .linkColor = link.name().toStdString(),
            .fontFamily = font.family().toStdString()};
}

}  // namespace

QUrl MarkdownWebView::pageUrl() {
    return QUrl(QStringLiteral("qrc:/morlane/markdown/index.html"));
}

MarkdownWebView::MarkdownWebView(QWebEngineProfile& profile, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent) {
    if (!QFile::exists(kPageResource)) qFatal("Ace editor is missing");
    setAttribute(Qt::WA_TranslucentBackground);
    webview_ = new ContentWebView(this);
    page_ = new MarkdownPage(profile, pageUrl(), webview_);
    page_->openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    channel_ = new QWebChannel(page_);
    channel_->registerObject(
        QStringLiteral("bridge"),
        new PageMessageBridge(
            [this](std::string_view name, const auto& text) { receive(name, text); }, channel_));
    page_->setWebChannel(channel_);
    webview_->setPage(page_);
    conversation::pinToEdges(*this, *webview_);

    runner_ = std::make_unique<PageScriptRunner>(*page_);
    core_ = std::make_unique<MarkdownBridgeCore>(scheduler, *runner_);
    applyTheme();

    connect(page_, &QWebEnginePage::loadFinished, this,
            [this](bool) { core_->pageFinishedLoading(); });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] { rendererGone(); });
    page_->load(pageUrl());
}

MarkdownWebView::~MarkdownWebView() {
    // The bridge goes first so that nothing answers into a half-gone view.
    core_.reset();
}

void MarkdownWebView::setOpenURL(std::function<void(const QUrl&)> open) {
    page_->openUrl = std::move(open);
}

void MarkdownWebView::setTextDidChanged(std::function<void(const QString&)> callback) {
    if (!callback) {
        core_->setTextDidChanged(nullptr);
        return;
    }
    core_->setTextDidChanged([callback = std::move(callback)](const std::string& text) {
        callback(QString::fromStdString(text));
    });
}

void MarkdownWebView::setContent(std::string content, SizeCallback completion) {
    core_->setContent(std::move(content), std::move(completion));
}

void MarkdownWebView::resetForReuse() {
    holder_.clear();
    page_->history()->clear();
    core_->setContent(std::string(), nullptr);
}

void MarkdownWebView::receive(std::string_view name, const std::optional<std::string>& text) {
    const bool wasReady = core_->pageLoaded();
    core_->receiveMessage(name, text);
    if (!wasReady && core_->pageLoaded()) emit pageBecameReady();
}

// A renderer that crashed or was killed takes the page with it: load it
// again and render the current text once it is ready.
void MarkdownWebView::rendererGone() {
    core_->pageLost();
    QTimer::singleShot(0, page_, [page = page_] { page->load(pageUrl()); });
}

void MarkdownWebView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
        applyTheme();
    }
}

void MarkdownWebView::applyTheme() {
    PageTheme theme = themeOf(palette(), font());
    if (theme != core_->theme()) core_->setTheme(std::move(theme));
}

}  // namespace morlane
