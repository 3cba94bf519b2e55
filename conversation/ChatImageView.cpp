#include "conversation/ChatImageView.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>

#include "conversation/ChatImageItemCell.h"
#include "ui-kit/PinToEdges.h"

namespace morlane {

ChatImageView::ChatImageView(ImageLoader* images, QWidget* parent)
    : QWidget(parent), images_(images) {
    setObjectName(QStringLiteral("ChatImageView"));
    scrollView_ = new QScrollArea;
    scrollView_->setObjectName(QStringLiteral("scrollView"));
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setWidgetResizable(true);
    scrollView_->viewport()->setAutoFillBackground(false);
    collectionView_ = new QWidget;
    collectionView_->setObjectName(QStringLiteral("collectionView"));
    collectionView_->setAutoFillBackground(false);
    row_ = new QHBoxLayout(collectionView_);
    row_->setSpacing(minimumInteritemSpacing());
    row_->setContentsMargins(0, 0, 0, 0);
    row_->addStretch(1);
    scrollView_->setWidget(collectionView_);
    pinToEdges(*this, *scrollView_);
    setFixedHeight(ChatImageItemCell::kSide);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setMaximumWidth(0);
}

ChatImageItemCell* ChatImageView::cellAt(std::size_t index) {
    if (index < cells_.size()) return cells_[index];
    auto* cell = new ChatImageItemCell(images_);
    QPointer<ChatImageView> strip(this);
    cell->setOnClick([strip, index] {
        if (strip) strip->selectItem(index);
    });
    row_->insertWidget(static_cast<int>(cells_.size()), cell);
    cells_.push_back(cell);
    return cell;
}

void ChatImageView::reloadImages() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        ChatImageItemCell* cell = cellAt(i);
        cell->setItem(items_[i]);
        cell->show();
    }
    for (std::size_t i = items_.size(); i < cells_.size(); ++i) {
        cells_[i]->setItem(nullptr);
        cells_[i]->hide();
    }
    const int n = static_cast<int>(items_.size());
    // An empty strip takes no room at all.
    layoutWidth_ = n == 0 ? 0 : minimumInteritemSpacing() * (n - 1) + ChatImageItemCell::kSide * n;
    setMaximumWidth(layoutWidth_);
    updateGeometry();
}

std::vector<ChatImageItemCell*> ChatImageView::visibleCells() const {
    return {cells_.begin(),
            cells_.begin() + static_cast<std::ptrdiff_t>(std::min(items_.size(), cells_.size()))};
}

void ChatImageView::selectItem(std::size_t index) {
    // Nothing stays selected, so the same tile can be clicked again.
    if (index < items_.size() && onSelectItemAction_) onSelectItemAction_(items_[index]);
}

QSize ChatImageView::sizeHint() const {
    return {layoutWidth_, ChatImageItemCell::kSide};
}

}  // namespace morlane
