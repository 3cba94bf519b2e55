/*
 * Serves a flat list of assistants to Qt views, replacing the whole list under one model reset.
 */
#include "library/PromptItemsModel.h"

namespace morlane {

void PromptItemsModel::setItems(std::vector<ChatAssistant> items) {
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

int PromptItemsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and the rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant PromptItemsModel::data(const QModelIndex& index, int role) const {
    // An index kept from a longer list gets an empty value instead of reading past the end.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& item = items_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return QString::fromStdString(item.name);
        case iconUrlRole:
            return QString::fromStdString(item.iconURL(bundle_));
        case deletableRole:
            return item.id != ChatAssistant::defaultAssistantId;
        default:
            return {};
    }
}

}  // namespace morlane
