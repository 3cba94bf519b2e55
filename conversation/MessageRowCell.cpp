#include "conversation/MessageRowCell.h"

#include <QLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "conversation/ChatLeftCell.h"
#include "conversation/ChatRightCell.h"

namespace morlane {

MessageRowCell::MessageRowCell(Kind kind, QWidget* content, QWidget* parent)
    : ListCell(parent), kind_(kind), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content_);
    if (auto* cell = replyCell())
        connect(cell, &ChatLeftCell::heightChanged, this, [this] { emit heightChanged(); });
}

ChatLeftCell* MessageRowCell::replyCell() const {
    return kind_ == reply ? static_cast<ChatLeftCell*>(content_) : nullptr;
}

ChatRightCell* MessageRowCell::questionCell() const {
    return kind_ == question ? static_cast<ChatRightCell*>(content_) : nullptr;
}

int MessageRowCell::contentHeight() const {
    QLayout* inner = content_->layout();
    if (!inner) return content_->sizeHint().height();
    // A box inside the cell that has just changed its height (a reply
    // measured) is taken in by the layouts around it only when the event
    // loop gets to them; until then the outer layout answers from the
    // inner widgets' old sizes. The inner layouts go first, each telling
    // the one around it of its new size, so the height read now is the
    // new one.
    const QList<QWidget*> inside = content_->findChildren<QWidget*>();
    for (auto it = inside.rbegin(); it != inside.rend(); ++it)
        if (QLayout* layout = (*it)->layout()) layout->activate();
    inner->activate();
    const int w = width();
    if (inner->hasHeightForWidth() && w > 0) return inner->totalHeightForWidth(w);
    return inner->totalSizeHint().height();
}

int MessageRowCell::measuredHeight() const {
    // A reply still waiting for its first measurement has no height of its
    // own yet: the list keeps its estimate (a stored height, or a guess).
    // Once measured, the row holds the box as it is, or the footer below it
    // would be laid over the reply's text.
    if (auto* cell = replyCell(); cell && !cell->boxIsMeasured()) return 0;
    return contentHeight();
}

int MessageRowCell::chromeHeight() const {
    const int whole = contentHeight();
    if (auto* cell = replyCell()) return whole - static_cast<int>(cell->markdownHeight());
    return whole;
}

void MessageRowCell::resizeEvent(QResizeEvent* event) {
    ListCell::resizeEvent(event);
    // A user's text wraps differently at another width.
    if (kind_ == question && event->size().width() != event->oldSize().width())
        emit heightChanged();
}

}  // namespace morlane
