#include "conversation/PlaceholderTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include "ui-kit/Contrast.h"

namespace morlane {

PlaceholderTextView::PlaceholderTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    document()->setDocumentMargin(3);
    setFrameShape(QFrame::NoFrame);
}

// The field draws its placeholder itself: the toolkit's own takes the
// palette's placeholder colour as it is, unreadable in many dark palettes.
void PlaceholderTextView::setPlaceholder(const QString& text) {
    placeholder_ = text;
    setAccessibleDescription(text);
    viewport()->update();
}

void PlaceholderTextView::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (placeholder_.isEmpty() || composing_ || !document()->isEmpty()) return;
    QPainter painter(viewport());
    const auto group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(readablePlaceholder(palette(), group));
    painter.setFont(font());
    // Where the first typed character would stand.
    const QRectF block =
        blockBoundingGeometry(document()->firstBlock()).translated(contentOffset());
    const qreal margin = document()->documentMargin();
    // (The block's top already holds the document's margin, its left not.)
    const QRectF area(block.left() + margin, block.top(),
                      viewport()->width() - block.left() - 2 * margin,
                      viewport()->height() - block.top());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
}

int PlaceholderTextView::contentHeight() const {
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int laidOut = block.layout() ? block.layout()->lineCount() : 0;
        lines += laidOut > 0 ? laidOut : 1;
    }
    const auto margins = contentsMargins();
    return lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) +
           margins.top() + margins.bottom();
}

void PlaceholderTextView::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && composing_) {
        // The Return belongs to the composition: it commits, nothing else.
        QGuiApplication::inputMethod()->commit();
        event->accept();
        return;
    }
    if (!isReturn || isReadOnly() || !onReturn) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers & Qt::ShiftModifier) {
        // A plain line break; the field's own Shift+Return would insert a
        // line separator that the text then carries.
        insertPlainText(QStringLiteral("\n"));
    } else if (modifiers & Qt::AltModifier) {
        QPlainTextEdit::keyPressEvent(event);
    } else {
        onReturn();
    }
    event->accept();
}

void PlaceholderTextView::inputMethodEvent(QInputMethodEvent* event) {
    composing_ = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

void PlaceholderTextView::focusInEvent(QFocusEvent* event) {
    viewport()->update();
    QPlainTextEdit::focusInEvent(event);
}

}  // namespace morlane
