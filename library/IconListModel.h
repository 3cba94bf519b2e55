#pragma once

#include <QAbstractListModel>
#include <vector>

#include "store/MorlaneIcon.h"

namespace morlane {

// The icons of the picker's grid, in the order of the engine's list.
class IconListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    // The icon's address, for the delegate.
    static constexpr int urlRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    const std::vector<MorlaneIcon>& icons() const { return icons_; }
    void setIcons(std::vector<MorlaneIcon> icons);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<MorlaneIcon> icons_;
};

}  // namespace morlane
