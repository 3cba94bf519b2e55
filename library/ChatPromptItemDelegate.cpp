/*
 * Draws one entry of a horizontal list and handles clicks on its close button. Painting and hit
 * testing both take the button's place from closeRect, so the cross that is drawn is also the area
 * that reacts. In the same way painting and measuring share nameFont, which keeps the width asked
 * for in line with the text drawn. Everything shown comes from the model's roles, and nothing
 * about an item is stored here between calls.
 */
#include "library/ChatPromptItemDelegate.h"

#include <QListView>
#include <QMouseEvent>
#include <QPainter>

#include "library/IconPixmaps.h"
#include "library/LibraryColors.h"
#include "library/PromptItemsModel.h"
#include "library/core/PromptItemSize.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/NamedColors.h"

namespace morlane {

namespace {

constexpr int kInset = 0;  // between items' backgrounds and the row's edges

QRect background(const QRect& item) {
    return item.adjusted(0, kInset, 0, -kInset);
}

}  // namespace

QFont ChatPromptItemDelegate::nameFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(12);
    return font;
}

// Keeps the button 8 px from the right edge and centred vertically. For an item at x 0 that is 120
// wide, right() is 119, so the centre is 119 - 8 - 8 = 103 and the button covers 96 to 111.
QRect ChatPromptItemDelegate::closeRect(const QRect& item) {
    QRect close(0, 0, kCloseSide, kCloseSide);
    close.moveCenter(QPoint(item.right() - 8 - kCloseSide / 2, item.center().y()));
    return close;
}

void ChatPromptItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // The view uses one painter for all its items, so the pen, brush and font set below must not
    // leak into the next one.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect back = background(option.rect);
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(Qt::NoPen);
    painter->setBrush(containerWash());
    painter->drawRoundedRect(back, 8, 8);
    if (selected) {
        // Selection darkens the item by the ink's tenth.
        painter->setBrush(NamedColors::systemBlack10().color());
        painter->drawRoundedRect(back, 8, 8);
    }

    const QColor ink = NamedColors::systemBlack().color();
    QRect icon(0, 0, kIconSide, kIconSide);
    icon.moveCenter(QPoint(back.left() + 10 + kIconSide / 2, back.center().y()));
    const auto url = index.data(PromptItemsModel::iconUrlRole).toString().toStdString();
    painter->drawPixmap(icon, tintedPixmap(pixmaps_.pixmap(url), ink));

    const QRect close = closeRect(option.rect);
    // The name gets what is left between icon and button. In a 120 px item at x 0 the icon ends at
    // 28, so the name starts at 36 and has 96 - 6 - 36 = 54 px before it is elided.
    const QRect name(icon.right() + 8, back.top(), close.left() - 6 - (icon.right() + 8),
                     back.height());
    painter->setFont(nameFont(option.font));
    painter->setPen(ink);
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                      painter->fontMetrics().elidedText(text, Qt::ElideRight, name.width()));

    const bool deletable = index.data(PromptItemsModel::deletableRole).toBool();
    QColor cross = ink;
    if (!deletable) cross.setAlphaF(0.25);
    // The symbol is requested at the device's pixel ratio so that it stays sharp on a high-density
    // screen.
    const qreal scale = painter->device()->devicePixelRatioF();
    const QPixmap shape = systemSymbol("xmark.circle.fill").pixmap(close.size(), scale);
    painter->drawPixmap(close, tintedPixmap(shape, cross));
    painter->restore();
}

QSize ChatPromptItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    const QFontMetricsF metrics(nameFont(option.font));
    const double width = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
    const auto* view = qobject_cast<const QListView*>(option.widget);
    // Items fill the viewport less the spacing above and below: 40 px with a spacing of 5 gives
    // 30, the same as the fallback outside a QListView.
    const int height = view ? view->viewport()->height() - 2 * view->spacing() : 30;
    return {promptItemWidth(width), height};
}

bool ChatPromptItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                         const QStyleOptionViewItem& option,
                                         const QModelIndex& index) {
    // The second press of a double click arrives as its own event type, so both types count as a
    // press.
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if ((press || release) &&
        closeRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        // A greyed-out button still claims the event, but reports nothing.
        if (!index.data(PromptItemsModel::deletableRole).toBool()) return true;
        // Only the release reports; the press is merely claimed, so a single click calls onClose
        // once.
        if (release && onClose) onClose(index);
        return true;  // the close button is not a selection
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace morlane
