#pragma once

#include <QUrl>
#include <functional>
#include <memory>
#include <string>

#include "conversation/core/MarkdownBridgeCore.h"
#include "conversation/markdown/MarkdownView.h"

class QLabel;
class QWebChannel;
class QWebEngineProfile;

namespace morlane {

class ContentWebView;
class MarkdownPage;
class PageMessageBridge;
class PageScriptRunner;
class RemoteImageFetcher;
class Scheduler;

// One reply rendered as Markdown, in the reply box's named colours (see
// ReplyColors) following the palette: a web view that loads the
// reply page once and from then on gets its text by script, reports the
// rendered height and hands clicked links to the desktop. Views are made and
// lent out by the web-view pool; the holder (a message cell) is held weakly.
// A text the page's renderer died on shows as plain text with a note, in
// every view sharing `unrenderable`. Web images of a reply load only when
// the reader clicks them, fetched here and handed to the page as data.
class MarkdownWebView final : public MarkdownView {
    Q_OBJECT
public:
    // The page every reply view shows.
    static QUrl pageUrl();

    // Stops the program with "Ace editor is missing" when the page or its
    // scripts are not among the program's resources (a packaging fault).
    MarkdownWebView(QWebEngineProfile& profile, Scheduler& scheduler,
                    std::shared_ptr<UnrenderableTexts> unrenderable = nullptr,
                    QWidget* parent = nullptr);

    // Said above a reply shown as plain text because it could not be
    // rendered.
    static QString plainTextNote();
    ~MarkdownWebView() override;

    int fontSize() const override { return core_->fontSize(); }
    void setFontSize(int points) override;

    // How clicked web and mail links are opened; the desktop's handler by
    // default.
    void setOpenURL(std::function<void(const QUrl&)> open) override;

    ContentWebView* webview() const { return webview_; }
    // Shows the text as it stands while the page is not yet drawing it (the
    // first reply waits for the web engine to start); hidden once the page
    // has rendered.
    // Also shows a text that could not be rendered, below plainTextNote().
    QLabel* plainText() const { return plainText_; }
    bool showsPlainText() const { return core_->showsPlainText(); }

    void setTextDidChanged(std::function<void(const QString&)> callback) override;
    bool pageLoaded() const override { return core_->pageLoaded(); }
    const std::string& currentContent() const override { return core_->currentContent(); }
    void setOnImageSizeChange(SizeCallback callback) override {
        core_->setOnImageSizeChange(std::move(callback));
    }

    // Renders `content`; `completion` gets the rendered height in CSS
    // pixels, once, on the main thread. The text already shown does
    // nothing.
    void setContent(std::string content, SizeCallback completion = {}) override;

    // The page's pixel shown at the view's top: a view shorter than its
    // reply shows the part of it from there (see ReplyViewWindow).
    int pageTop() const override { return pageTop_; }
    void setPageTop(int top) override;

    // Ready for another holder: no holder, no history, the empty text.
    void resetForReuse() override;

signals:
    // The page has loaded and can render (also after a renderer came back).
    void pageBecameReady();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void receive(std::string_view name, const std::optional<std::string>& text);
    void rendererGone();
    void applyTheme();
    void showPlainText(const std::string& content);
    double showUnrenderable(const std::string& content);
    double plainTextHeight() const;
    void fetchRemoteImage(const std::string& address);
    void applyPlainTextFont();
    void placePlainText();
    void applyPageTop();

    ContentWebView* webview_ = nullptr;
    QLabel* plainText_ = nullptr;
    MarkdownPage* page_ = nullptr;
    QWebChannel* channel_ = nullptr;
    std::unique_ptr<PageScriptRunner> runner_;
    std::unique_ptr<MarkdownBridgeCore> core_;
    RemoteImageFetcher* images_ = nullptr;
    int pageTop_ = 0;
};

}  // namespace morlane
