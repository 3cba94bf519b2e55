/*
 * Paints a grid cell in two layers, the selection tint and then the centred icon, recoloured from
 * the pixmap found by the cell's URL.
 */
#include "library/MorlaneIconDelegate.h"

#include <QPainter>

#include "library/IconListModel.h"
#include "library/IconPixmaps.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/NamedColors.h"

namespace morlane {

void MorlaneIconDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The square is cut from the top left of the rect the view gives, which may be larger. At 30 a
    // side, a 22 pixel image centred in it leaves 4 on each edge.
    const QRect cell(option.rect.topLeft(), QSize(kSide, kSide));
    if (option.state & QStyle::State_Selected) {
        QColor tint = NamedColors::orange600().color();
        tint.setAlphaF(0.2);
        painter->setPen(Qt::NoPen);
        painter->setBrush(tint);
        painter->drawRoundedRect(cell, 6, 6);
    }
    const QString url = index.data(IconListModel::urlRole).toString();
    const QPixmap shape = pixmaps_.pixmap(url.toStdString());
    const QPixmap tinted = tintedPixmap(shape, NamedColors::systemBlack().color());
    QRect image(0, 0, kImageSide, kImageSide);
    image.moveCenter(cell.center());
    painter->drawPixmap(image, tinted);
    painter->restore();
}

}  // namespace morlane
