#include "conversation/markdown/MarkdownWebView.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <algorithm>

#include "conversation/PinToEdges.h"
#include "conversation/core/ReplyViewWindow.h"
#include "conversation/markdown/ContentWebView.h"
#include "conversation/markdown/MarkdownPage.h"
#include "conversation/markdown/PageMessageBridge.h"
#include "conversation/markdown/PageScriptRunner.h"
#include "conversation/markdown/PlainMarkdownView.h"
#include "conversation/markdown/RemoteImageFetcher.h"
#include "conversation/markdown/ReplyColors.h"
#include "foundation/LocalizedText.h"
#include "ui-kit/LocalizedQString.h"

namespace morlane {

namespace {

const QString kPageResource = QStringLiteral(":/morlane/markdown/index.html");

// The page's scripts: the web channel's client, then the page's own. The
// page itself loads none, so nothing of them is in its main world, where the
// reply's content is.
QString pageScriptSource() {
    static const QString source = [] {
        QString text;
        for (const char* path : {":/qtwebchannel/qwebchannel.js", ":/morlane/markdown/page.js"}) {
            QFile file(QString::fromLatin1(path));
            if (!file.open(QIODevice::ReadOnly)) return QString();
            text += QString::fromUtf8(file.readAll()) + QStringLiteral("\n;\n");
        }
        return text;
    }();
    return source;
}

// Run once the document is parsed (its content element is there), in the
// world the channel is given to.
QWebEngineScript pageScript() {
    QWebEngineScript script;
    script.setName(QStringLiteral("reply page"));
    script.setSourceCode(pageScriptSource());
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(PageScriptRunner::kPageWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

PageTheme themeOf(ColorScheme scheme, const ReplyColors& colors, const QFont& font) {
    return {.dark = scheme == ColorScheme::dark,
            .backgroundColor = colors.background.name().toStdString(),
            .textColor = colors.text.name().toStdString(),
            .linkColor = colors.link.name().toStdString(),
            .fontFamily = font.family().toStdString()};
}

}  // namespace

QUrl MarkdownWebView::pageUrl() {
    return QUrl(QStringLiteral("qrc:/morlane/markdown/index.html"));
}

QString MarkdownWebView::plainTextNote() {
    return text(LocalizedText::replyShownAsPlainText);
}

MarkdownWebView::MarkdownWebView(QWebEngineProfile& profile, Scheduler& scheduler,
                                 std::shared_ptr<UnrenderableTexts> unrenderable, QWidget* parent)
    : MarkdownView(parent) {
    if (!QFile::exists(kPageResource) || pageScriptSource().isEmpty())
        qFatal("Ace editor is missing");
    setAttribute(Qt::WA_TranslucentBackground);
    webview_ = new ContentWebView(this);
    page_ = new MarkdownPage(profile, pageUrl(), webview_);
    page_->openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    channel_ = new QWebChannel(page_);
    channel_->registerObject(
        QStringLiteral("bridge"),
        new PageMessageBridge(
            [this](std::string_view name, const auto& text) { receive(name, text); }, channel_));
    page_->setWebChannel(channel_, PageScriptRunner::kPageWorld);
    page_->scripts().insert(pageScript());
    webview_->setPage(page_);
    conversation::pinToEdges(*this, *webview_);
    plainText_ = makePlainReplyLabel(this);
    plainText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    plainText_->hide();

    runner_ = std::make_unique<PageScriptRunner>(*page_);
    core_ = std::make_unique<MarkdownBridgeCore>(
        scheduler, *runner_, MarkdownBridgeCore::kFrameSeconds, std::move(unrenderable));
    core_->setPlainText({[this](const std::string& text) { return showUnrenderable(text); },
                         [this] { plainText_->hide(); }});
    images_ = new RemoteImageFetcher(this);
    core_->setOnRemoteImageWanted(
        [this](const std::string& address) { fetchRemoteImage(address); });
    applyTheme();
    applyPlainTextFont();

    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) {
        core_->pageFinishedLoading();
        if (pageTop_ != 0) applyPageTop();
    });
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

void MarkdownWebView::setFontSize(int points) {
    core_->setFontSize(points);
    applyPlainTextFont();
}

// Until the page is ready the text shows as it stands, so a reply that
// arrives while the engine is still starting is never an empty box. The
// first render that shows it (or a later text) takes the stand-in down.
void MarkdownWebView::setContent(std::string content, SizeCallback completion) {
    if (!core_->pageLoaded() && content != core_->currentContent()) {
        showPlainText(content);
        completion = [view = QPointer<MarkdownWebView>(this),
                      completion = std::move(completion)](double height) {
            if (view && !view->showsPlainText()) view->plainText_->hide();
            if (completion) completion(height);
        };
    }
    core_->setContent(std::move(content), std::move(completion));
}

void MarkdownWebView::showPlainText(const std::string& content) {
    plainText_->setText(QString::fromStdString(content));
    plainText_->setVisible(!content.empty());
    plainText_->raise();
}

// Such a text stays up for good (until another text renders), with the
// note above it; its height is the reply's.
double MarkdownWebView::showUnrenderable(const std::string& content) {
    plainText_->setText(plainTextNote() + QStringLiteral("\n\n") + QString::fromStdString(content));
    plainText_->show();
    plainText_->raise();
    return plainTextHeight();
}

double MarkdownWebView::plainTextHeight() const {
    return plainText_->heightForWidth(std::max(1, width()));
}

// Answers reach the page only while this view lives; a page reloaded in the
// meantime shows the placeholder again.
void MarkdownWebView::fetchRemoteImage(const std::string& address) {
    images_->fetch(QUrl(QString::fromStdString(address)),
                   [view = QPointer<MarkdownWebView>(this), address](const QString& dataUrl) {
                       if (view) view->core_->showRemoteImage(address, dataUrl.toStdString());
                   });
}

// The page's text size and its padding (0.55em 0.8em), so the words stand
// where the page will draw them.
void MarkdownWebView::applyPlainTextFont() {
    setPlainReplyTextSize(*plainText_, font(), std::max(1, fontSize()));
    placePlainText();
}

// The stand-in text starts where the page does, above the view's top when
// the view shows a later part of the page.
void MarkdownWebView::placePlainText() {
    plainText_->setGeometry(0, -pageTop_, width(), height() + pageTop_);
}

void MarkdownWebView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePlainText();
    if (event->size().width() != event->oldSize().width() && core_->showsPlainText())
        core_->plainTextResized(plainTextHeight());
}

void MarkdownWebView::setPageTop(int top) {
    top = std::max(0, top);
    if (top == pageTop_) return;
    pageTop_ = top;
    placePlainText();
    applyPageTop();
}

// Also run when the page has loaded (again), as a document starts at its top.
void MarkdownWebView::applyPageTop() {
    runner_->evaluate(ReplyViewWindow::pageTopScript(pageTop_), {});
}

void MarkdownWebView::resetForReuse() {
    setHolderObject(nullptr);
    page_->history()->clear();
    plainText_->hide();
    core_->setContent(std::string(), nullptr);
    setPageTop(0);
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
    if (event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
        applyTheme();
    }
}

// The page paints the reply box's colour itself (see PageTheme); the
// engine's own background, shown until the page has loaded, is that colour
// too, so a starting view never flashes another one.
void MarkdownWebView::applyTheme() {
    const ColorScheme scheme = colorSchemeOf(palette());
    const ReplyColors colors = ReplyColors::of(scheme, palette());
    if (page_->backgroundColor() != colors.background) page_->setBackgroundColor(colors.background);
    applyReplyColors(*plainText_, colors);
    PageTheme theme = themeOf(scheme, colors, font());
    if (theme != core_->theme()) core_->setTheme(std::move(theme));
}

}  // namespace morlane
