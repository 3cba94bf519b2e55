#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>

#include "conversation/core/ViewPoolBook.h"

namespace morlane {

// A reply rendered as Markdown, as message cells and the view pool see it.
// The web-engine view lives in a library loaded with the first reply, so
// this side names no web-engine type; a plain-text view stands in when that
// library cannot be loaded. Main thread only.
class MarkdownView : public QWidget, public PooledView {
public:
    // Gets the rendered height in CSS pixels, once, on the main thread.
    using SizeCallback = std::function<void(double)>;

    explicit MarkdownView(QWidget* parent = nullptr) : QWidget(parent) {}

    QObject* holderObject() const { return holder_.data(); }
    void setHolderObject(QObject* holder) { holder_ = holder; }
    bool hasHolder() const override { return !holder_.isNull(); }

    virtual int fontSize() const = 0;
    virtual void setFontSize(int points) = 0;
    // How clicked web and mail links are opened; the desktop's handler by
    // default.
    virtual void setOpenURL(std::function<void(const QUrl&)> open) = 0;
    virtual void setTextDidChanged(std::function<void(const QString&)> callback) = 0;
    virtual bool pageLoaded() const = 0;
    virtual const std::string& currentContent() const = 0;
    virtual void setOnImageSizeChange(SizeCallback callback) = 0;
    // Renders `content`; `completion` gets the rendered height. The text
    // already shown does nothing.
    virtual void setContent(std::string content, SizeCallback completion = {}) = 0;
    // The reply's pixel shown at the view's top: a view shorter than its
    // reply shows the part of it from there.
    virtual int pageTop() const = 0;
    virtual void setPageTop(int top) = 0;

private:
    QPointer<QObject> holder_;
};

}  // namespace morlane
