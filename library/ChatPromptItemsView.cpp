/*
 * Shows assistants in one scrolling row and turns clicks into callbacks. The model holds the list,
 * the delegate draws it and reports its close buttons, and a change of selection becomes a tap.
 * New items and a new selected id both end in showSelection, which moves the highlight with
 * signals blocked so that it is not taken for a tap. A deletion is passed on only after the alert
 * confirms it, and the row stays until the owner supplies a new list.
 */
#include "library/ChatPromptItemsView.h"

#include <QListView>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "library/ChatPromptItemDelegate.h"
#include "library/IconPixmaps.h"
#include "library/PromptItemsModel.h"
#include "ui-kit/Alert.h"
#include "ui-kit/EdgeFade.h"

namespace morlane {

ChatPromptItemsView::ChatPromptItemsView(const BundleTexts& bundle, ImageLoader* images,
                                         AlertPresenter* alerts, QWidget* parent)
    : QWidget(parent), alerts_(alerts) {
    setObjectName(QStringLiteral("itemsView"));
    pixmaps_ = new IconPixmaps(images, ChatPromptItemDelegate::kIconSide, this);
    model_ = new PromptItemsModel(bundle, this);
    delegate_ = new ChatPromptItemDelegate(*pixmaps_, this);

    collectionView_ = new QListView;
    collectionView_->setObjectName(QStringLiteral("collectionView"));
    collectionView_->setFlow(QListView::LeftToRight);
    collectionView_->setWrapping(false);
    collectionView_->setMovement(QListView::Static);
    collectionView_->setSpacing(5);  // 10 between neighbours
    collectionView_->setFrameShape(QFrame::NoFrame);
    collectionView_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    collectionView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collectionView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collectionView_->setSelectionMode(QAbstractItemView::SingleSelection);
    collectionView_->setMouseTracking(true);
    collectionView_->viewport()->setAutoFillBackground(false);
    collectionView_->setAutoFillBackground(false);
    collectionView_->setItemDelegate(delegate_);
    collectionView_->setModel(model_);
    // The delegate cannot ask for a repaint itself, so a changed icon redraws the whole viewport.
    // qOverload<> picks the update() that takes no arguments.
    connect(pixmaps_, &IconPixmaps::changed, collectionView_->viewport(),
            qOverload<>(&QWidget::update));
    // setModel installs the selection model, so this connection has to come after it.
    connect(collectionView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] {
                const auto rows = collectionView_->selectionModel()->selectedIndexes();
                // Losing the selection raises the signal too, with no rows; that is not a tap.
                if (rows.isEmpty()) return;
                const auto row = static_cast<std::size_t>(rows.first().row());
                if (row < model_->items().size() && onTapItem) onTapItem(model_->items()[row]);
            });
    delegate_->onClose = [this](const QModelIndex& index) {
        const auto row = static_cast<std::size_t>(index.row());
        if (row < model_->items().size()) confirmDelete(model_->items()[row]);
    };

    new EdgeFade(*collectionView_, Qt::LeftEdge);
    new EdgeFade(*collectionView_, Qt::RightEdge);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(collectionView_);
    setFixedHeight(kHeight);
}

const std::vector<ChatAssistant>& ChatPromptItemsView::items() const {
    return model_->items();
}

// Selection is looked up again by id, so it follows an assistant that has moved to another row in
// the new list.
void ChatPromptItemsView::setItems(std::vector<ChatAssistant> items) {
    model_->setItems(std::move(items));
    showSelection();
}

// An id that is not in the list is still remembered, and takes effect when setItems brings its
// assistant.
void ChatPromptItemsView::setSelectedId(std::optional<std::string> id) {
    selectedId_ = std::move(id);
    showSelection();
}

// The selection follows the form: a tap on the assistant shown as edited
// changes nothing, and in create mode every item can be tapped.
void ChatPromptItemsView::showSelection() {
    // Blocking the selection model keeps onTapItem from firing for a change made by the program.
    // It silences the view's own connections as well, hence the explicit update at the end.
    const QSignalBlocker quiet(collectionView_->selectionModel());
    const auto& items = model_->items();
    // Without a selected id the test fails for every item, so the search ends at end() and the
    // selection is cleared.
    const auto found = std::ranges::find_if(
        items, [&](const ChatAssistant& a) { return selectedId_ && a.id == *selectedId_; });
    if (found == items.end()) {
        collectionView_->selectionModel()->clearSelection();
    } else {
        collectionView_->selectionModel()->select(
            model_->index(static_cast<int>(found - items.begin())),
            QItemSelectionModel::ClearAndSelect);
    }
    collectionView_->viewport()->update();
}

// visualRect answers in viewport coordinates and moves with scrolling. The list has no frame and
// the layout no margins, so the result needs no mapping to this widget.
QRect ChatPromptItemsView::itemRect(int row) const {
    return collectionView_->visualRect(model_->index(row));
}

QRect ChatPromptItemsView::closeButtonRect(int row) const {
    return ChatPromptItemDelegate::closeRect(itemRect(row));
}

void ChatPromptItemsView::confirmDelete(const ChatAssistant& assistant) {
    // Without a presenter nobody can confirm, so nothing is deleted.
    if (!alerts_) return;
    // The answer may come after the list was reloaded or this widget destroyed. The assistant is
    // therefore captured by value, and the guard is checked before any member is touched.
    runAlert(*alerts_, window(), AlertField::delete_(),
             [this, assistant, guard = QPointer<ChatPromptItemsView>(this)](AlertButton button,
                                                                            std::optional<bool>) {
                 if (!guard || button != AlertButton::delete_) return;
                 if (onDeleteItem) onDeleteItem(assistant);
             });
}

}  // namespace morlane
