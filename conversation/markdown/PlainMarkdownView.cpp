#include "conversation/markdown/PlainMarkdownView.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

#include "conversation/markdown/ReplyColors.h"

namespace morlane {

QLabel* makePlainReplyLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("plainText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void setPlainReplyTextSize(QLabel& label, const QFont& base, int pixels) {
    QFont font = base;
    font.setPixelSize(pixels);
    label.setFont(font);
    const int vertical = qRound(pixels * 0.55);
    const int horizontal = qRound(pixels * 0.8);
    label.setContentsMargins(horizontal, vertical, horizontal, vertical);
}

PlainMarkdownView::PlainMarkdownView(QWidget* parent) : MarkdownView(parent) {
    label_ = makePlainReplyLabel(this);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFontSize(fontSize_);
    applyColors();
}

void PlainMarkdownView::changeEvent(QEvent* event) {
    MarkdownView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColors();
}

void PlainMarkdownView::applyColors() {
    applyReplyColors(*label_, ReplyColors::of(colorSchemeOf(palette()), palette()));
}

void PlainMarkdownView::setFontSize(int points) {
    fontSize_ = std::max(1, points);
    setPlainReplyTextSize(*label_, font(), fontSize_);
}

// The height is reported from the event loop, as a rendered page reports
// it, never from inside the caller's own call.
void PlainMarkdownView::setContent(std::string content, SizeCallback completion) {
    if (content == content_) return;
    content_ = std::move(content);
    label_->setText(QString::fromStdString(content_));
    if (!completion) return;
    QTimer::singleShot(
        0, this, [view = QPointer<PlainMarkdownView>(this), completion = std::move(completion)] {
            if (view) completion(view->measuredHeight());
        });
}

void PlainMarkdownView::resetForReuse() {
    setHolderObject(nullptr);
    content_.clear();
    label_->clear();
    setPageTop(0);
}

void PlainMarkdownView::setPageTop(int top) {
    pageTop_ = std::max(0, top);
    placeLabel();
}

// The text from `pageTop_` on shows at the view's top.
void PlainMarkdownView::placeLabel() {
    label_->setGeometry(0, -pageTop_, width(), height() + pageTop_);
}

double PlainMarkdownView::measuredHeight() const {
    if (content_.empty()) return 0;
    return label_->heightForWidth(std::max(1, width()));
}

void PlainMarkdownView::resizeEvent(QResizeEvent* event) {
    MarkdownView::resizeEvent(event);
    placeLabel();
    if (event->size().width() != event->oldSize().width() && !content_.empty() && sizeChange_)
        sizeChange_(measuredHeight());
}

}  // namespace morlane
