#pragma once

#include <QAbstractItemModel>
#include <memory>
#include <vector>

#include "library/core/ChatHistoryFactory.h"

namespace morlane {

class ChatConversation;
class ChatHistoryLoader;
class DateFormatter;

// The history as a two-level tree: a row per day, and under it a row per
// conversation. It shows what the loader holds and grows only by the rows a
// page adds, so a page costs its own rows, never a rebuild of the list.
class ChatHistoryModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        IsDayRole = Qt::UserRole + 1,
        DescriptionRole,  // a conversation's first message, or empty
        TimeRole,         // a conversation's time of creation
    };

    ChatHistoryModel(const ChatHistoryLoader& loader, const DateFormatter& dayTitles,
                     const DateFormatter& times, QObject* parent = nullptr);

    // Takes in the rows of the page the loader just merged.
    void pageApplied(const HistoryMerge& merge);

    // The conversation of a row; none for a day row.
    std::shared_ptr<ChatConversation> conversationAt(const QModelIndex& index) const;
    static bool isDay(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const ChatHistoryLoader& loader_;
    const DateFormatter& dayTitles_;
    const DateFormatter& times_;
    // The conversations of each day as announced to the view: the loader's
    // days may already hold more while rows are being inserted.
    std::vector<int> counts_;
};

}  // namespace morlane
