#pragma once

#include "conversation/markdown/MarkdownView.h"

class QFont;
class QLabel;

namespace morlane {

// A label showing a reply's text as it stands, word-wrapped and at the top
// left, as both the plain reply view and a web view still waiting for its
// page show it.
QLabel* makePlainReplyLabel(QWidget* parent);

// The reply page's text size and padding (0.55em 0.8em), so plain text takes
// the room the rendered reply would take.
void setPlainReplyTextSize(QLabel& label, const QFont& base, int pixels);

// A reply view that shows the text as it stands, word-wrapped and
// selectable, in the reply's colours (following palette changes): what replies look like when the
// web-engine library cannot be loaded, so no reply is lost or left as an empty box.
class PlainMarkdownView final : public MarkdownView {
public:
    explicit PlainMarkdownView(QWidget* parent = nullptr);

    int fontSize() const override { return fontSize_; }
    void setFontSize(int points) override;
    void setOpenURL(std::function<void(const QUrl&)>) override {}
    void setTextDidChanged(std::function<void(const QString&)>) override {}
    bool pageLoaded() const override { return true; }
    const std::string& currentContent() const override { return content_; }
    // Called with the new height when a new width rewraps the text.
    void setOnImageSizeChange(SizeCallback callback) override { sizeChange_ = std::move(callback); }
    void setContent(std::string content, SizeCallback completion = {}) override;
    int pageTop() const override { return pageTop_; }
    void setPageTop(int top) override;
    void resetForReuse() override;

    QLabel* label() const { return label_; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColors();
    double measuredHeight() const;
    void placeLabel();

    QLabel* label_ = nullptr;
    std::string content_;
    SizeCallback sizeChange_;
    int fontSize_ = 13;
    int pageTop_ = 0;
};

}  // namespace morlane
