/*
 * Lays out file chips in a scrolled row and derives the bar's preferred and maximum width from
 * them. `setItems` only stores the list: `reloadData` binds chips to it and `updateLayoutWidth`
 * measures it, so both must follow a change. They share `itemWidth`, which keeps the bar as wide
 * as its chips, spacing and insets together. A chip's button comes back through `pressed`, which
 * passes downloads on to the owner but removes files here first.
 */
#include "conversation/ChatFileBar.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <cmath>

#include "ui-kit/PinToEdges.h"
#include "ui-kit/indicator/ZelActivityIndicatorView.h"

namespace morlane {

ChatFileBar::ChatFileBar(FileChipServices services, QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName(QStringLiteral("ChatFileBar"));
    scrollView_ = new QScrollArea;
    scrollView_->setObjectName(QStringLiteral("scrollView"));
    scrollView_->setFrameShape(QFrame::NoFrame);
    // Scrolled by wheel or touchpad; the scroller itself stays out of sight.
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setWidgetResizable(true);
    scrollView_->viewport()->setAutoFillBackground(false);
    collectionView_ = new QWidget;
    collectionView_->setObjectName(QStringLiteral("collectionView"));
    collectionView_->setAutoFillBackground(false);
    row_ = new QHBoxLayout(collectionView_);
    row_->setSpacing(minimumInteritemSpacing());
    row_->setContentsMargins(contentInsets_);
    // Takes up the spare width, so the chips stay together at the leading edge.
    row_->addStretch(1);
    scrollView_->setWidget(collectionView_);
    pinToEdges(*this, *scrollView_);

    indicator_ = new ZelActivityIndicatorView(this);
    indicator_->setObjectName(QStringLiteral("indicator"));
    indicator_->setType(ZelActivityIndicatorType::ballClipRotate);
    indicator_->setGeometry(0, 0, 20, 20);

    setFixedHeight(kDefaultHeight);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateLayoutWidth();
}

// Moves the chips at once, but the bar's own width follows only at the next `updateLayoutWidth`.
void ChatFileBar::setContentInsets(QMargins insets) {
    contentInsets_ = insets;
    row_->setContentsMargins(insets);
}

QSize ChatFileBar::itemWidth(const ChatMessageFile& file) const {
    QFont font = this->font();
    font.setPixelSize(ChatFileBarCell::kNamePixelSize);
    const double nameWidth =
        QFontMetricsF(font).horizontalAdvance(ChatFileBarCell::displayName(file));
    // A name 100.3 px wide rounds up to 101 and gives 149 without a button or 187 with one; a name
    // of 200 px with a button would need 286 and is held to 240.
    const int room = file.mode == ChatFileMode::none ? ChatFileBarCell::kPlainRoom
                                                     : ChatFileBarCell::kButtonRoom;
    const int width =
        std::min(static_cast<int>(std::ceil(nameWidth)) + room, ChatFileBarCell::kMaxWidth);
    return {width, collectionView_->height()};
}

// A missing chip is appended at the end whatever the index, so callers must ask for indexes in
// rising order without gaps, as `reloadData` does.
ChatFileBarCell* ChatFileBar::cellAt(std::size_t index) {
    if (index < cells_.size()) return cells_[index];
    auto* cell = new ChatFileBarCell(services_);
    QPointer<ChatFileBar> bar(this);
    cell->setAction([bar](const std::shared_ptr<ChatMessageFile>& file) {
        if (bar) bar->pressed(file);
    });
    // Before the closing stretch.
    row_->insertWidget(static_cast<int>(cells_.size()), cell);
    cells_.push_back(cell);
    return cell;
}

void ChatFileBar::reloadData() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        ChatFileBarCell* cell = cellAt(i);
        // Must come before `setItem`, which may start a thumbnail request that this call would
        // otherwise cancel.
        cell->prepareForReuse();
        cell->setItem(items_[i], itemWidth(*items_[i]).width());
        cell->show();
    }
    for (std::size_t i = items_.size(); i < cells_.size(); ++i) {
        cells_[i]->prepareForReuse();
        // Spare chips let go of their file, so a late thumbnail or download notice no longer
        // matches them.
        cells_[i]->setItem(nullptr, ChatFileBarCell::kPlainRoom);
        cells_[i]->hide();
    }
}

std::vector<ChatFileBarCell*> ChatFileBar::visibleCells() const {
    // After `setItems` and before `reloadData` the two counts can differ, hence the smaller one.
    return {cells_.begin(),
            cells_.begin() + static_cast<std::ptrdiff_t>(std::min(items_.size(), cells_.size()))};
}

void ChatFileBar::updateLayoutWidth() {
    double width = contentInsets_.left() + contentInsets_.right();
    if (!items_.empty())
        width += minimumInteritemSpacing() * static_cast<double>(items_.size() - 1);
    for (const auto& file : items_) width += itemWidth(*file).width();
    // Chips of 149 and 187 with the default insets need 20 + 10 + 336 = 366; an empty bar needs 20
    // and gets the minimum of 80.
    layoutWidth_ = std::max(kMinimumWidth, static_cast<int>(std::ceil(width)));
    setMaximumWidth(layoutWidth_);
    updateGeometry();
}

QSize ChatFileBar::sizeHint() const {
    return {layoutWidth_, kDefaultHeight};
}

void ChatFileBar::removeItem(const std::shared_ptr<ChatMessageFile>& given) {
    // Held here: `given` may be the member of a chip that the reload reuses.
    const std::shared_ptr<ChatMessageFile> file = given;
    const auto found = std::ranges::find_if(
        items_, [&](const std::shared_ptr<ChatMessageFile>& item) { return item->id == file->id; });
    if (found != items_.end()) {
        items_.erase(found);
        reloadData();
        updateLayoutWidth();
    }
    updateLayoutWidth();
    // Told last, so the owner already sees the shortened list and the new width.
    if (onDeleteItem_) onDeleteItem_(file);
}

void ChatFileBar::pressed(std::shared_ptr<ChatMessageFile> file) {
    switch (file->mode) {
        case ChatFileMode::none:
            break;
        case ChatFileMode::download:
            if (onDownloadItem_) onDownloadItem_(file);
            break;
        case ChatFileMode::remove:
            removeItem(file);
            break;
    }
}

}  // namespace morlane
