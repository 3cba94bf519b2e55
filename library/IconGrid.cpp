/*
 * Dresses a plain list view as a wrapping grid of fixed cells, joined to its model, its delegate
 * and the picture cache.
 */
#include "library/IconGrid.h"

#include <QListView>

#include "library/IconListModel.h"
#include "library/IconPixmaps.h"
#include "library/MorlaneIconDelegate.h"

namespace morlane {

void setUpIconGrid(QListView& view, IconListModel& icons, IconPixmaps& pixmaps) {
    view.setObjectName(QStringLiteral("collectionView"));
    view.setViewMode(QListView::IconMode);
    view.setFlow(QListView::LeftToRight);
    view.setWrapping(true);
    view.setResizeMode(QListView::Adjust);
    // Icon mode lets items be dragged about by default; static movement keeps the cells in order.
    view.setMovement(QListView::Static);
    view.setUniformItemSizes(true);
    view.setSpacing(5);  // 10 between neighbours
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.viewport()->setAutoFillBackground(false);
    view.setAutoFillBackground(false);
    view.setItemDelegate(new MorlaneIconDelegate(pixmaps, &view));
    // Setting the model gives the view a new selection model, so callers connect to
    // selectionModel() after this function.
    view.setModel(&icons);
    QObject::connect(&pixmaps, &IconPixmaps::changed, view.viewport(),
                     qOverload<>(&QWidget::update));
}

}  // namespace morlane
