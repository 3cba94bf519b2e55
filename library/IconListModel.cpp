/*
 * Serves a flat, read-only list of icons to a view, replaced as a whole.
 */
#include "library/IconListModel.h"

namespace morlane {

void IconListModel::setIcons(std::vector<MorlaneIcon> icons) {
    // The reset drops the view's selection without a selectionChanged signal, so
    // IconView::bindViewModel calls applySelection afterwards.
    beginResetModel();
    icons_ = std::move(icons);
    endResetModel();
}

int IconListModel::rowCount(const QModelIndex& parent) const {
    // Under a valid parent there are no rows, which keeps the list flat.
    return parent.isValid() ? 0 : static_cast<int>(icons_.size());
}

QVariant IconListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& icon = icons_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdString(icon.name);
        case urlRole:
            return QString::fromStdString(icon.url);
        default:
            return {};
    }
}

}  // namespace morlane
