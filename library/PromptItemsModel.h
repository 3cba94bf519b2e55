#pragma once

#include <QAbstractListModel>
#include <vector>

#include "store/ChatAssistant.h"

namespace morlane {

class BundleTexts;

// The assistants of the editor's strip, in the engine's order.
class PromptItemsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int iconUrlRole = Qt::UserRole + 1;
    // Whether the assistant may be deleted (all but the default one).
    static constexpr int deletableRole = Qt::UserRole + 2;

    explicit PromptItemsModel(const BundleTexts& bundle, QObject* parent = nullptr)
        : QAbstractListModel(parent), bundle_(bundle) {}

    const std::vector<ChatAssistant>& items() const { return items_; }
    void setItems(std::vector<ChatAssistant> items);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const BundleTexts& bundle_;
    std::vector<ChatAssistant> items_;
};

}  // namespace morlane
