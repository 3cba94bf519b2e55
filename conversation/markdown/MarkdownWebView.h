#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "conversation/core/MarkdownBridgeCore.h"
#include "conversation/core/ViewPoolBook.h"

class QLabel;
class QWebChannel;
class QWebEngineProfile;

namespace morlane {

class ContentWebView;
class MarkdownPage;
class PageMessageBridge;
class PageScriptRunner;
class Scheduler;

// One reply rendered as Markdown: a transparent web view that loads the
// reply page once and from then on gets its text by script, reports the
// rendered height and hands clicked links to the desktop. Views are made and
// lent out by the web-view pool; the holder (a message cell) is held weakly.
class MarkdownWebView final : public QWidget, public PooledView {
    Q_OBJECT
public:
    using SizeCallback = MarkdownBridgeCore::SizeCallback;

    // The page every reply view shows.
    static QUrl pageUrl();

    // Stops the program with "Ace editor is missing" when the page is not
    // among the program's resources (a packaging fault).
    MarkdownWebView(QWebEngineProfile& profile, Scheduler& scheduler, QWidget* parent = nullptr);
    ~MarkdownWebView() override;

    QObject* holderObject() const { return holder_.data(); }
    void setHolderObject(QObject* holder) { holder_ = holder; }

    int fontSize() const { return core_->fontSize(); }
    void setFontSize(int points);

    // How clicked web and mail links are opened; the desktop's handler by
    // default.
    void setOpenURL(std::function<void(const QUrl&)> open);

    ContentWebView* webview() const { return webview_; }
    // Shows the text as it stands while the page is not yet drawing it (the
    // first reply waits for the web engine to start); hidden once the page
    // has rendered.
    QLabel* plainText() const { return plainText_; }

    void setTextDidChanged(std::function<void(const QString&)> callback);
    bool pageLoaded() const { return core_->pageLoaded(); }
    const std::string& currentContent() const { return core_->currentContent(); }
    void setOnImageSizeChange(SizeCallback callback) {
        core_->setOnImageSizeChange(std::move(callback));
    }

    // Renders `content`; `completion` gets the rendered height in CSS
    // pixels, once, on the main thread. The text already shown does
    // nothing.
    void setContent(std::string content, SizeCallback completion = {});

    // The page's pixel shown at the view's top: a view shorter than its
    // reply shows the part of it from there (see ReplyViewWindow).
    int pageTop() const { return pageTop_; }
    void setPageTop(int top);

    // Ready for another holder: no holder, no history, the empty text.
    void resetForReuse() override;
    bool hasHolder() const override { return !holder_.isNull(); }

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
    void applyPlainTextFont();
    void placePlainText();
    void applyPageTop();

    QPointer<QObject> holder_;
    ContentWebView* webview_ = nullptr;
    QLabel* plainText_ = nullptr;
    MarkdownPage* page_ = nullptr;
    QWebChannel* channel_ = nullptr;
    std::unique_ptr<PageScriptRunner> runner_;
    std::unique_ptr<MarkdownBridgeCore> core_;
    int pageTop_ = 0;
};

}  // namespace morlane
