/*
 * Shows the loader's days and their conversations as a tree of two levels. Contents are read from
 * the loader on demand, while the row counts the view is told live in counts_, which pageApplied
 * brings up to date after the loader has merged a page. An index carries its parent day in
 * internalId, and parent and conversationAt find the day again from it. pageApplied only appends,
 * so ids handed out earlier keep their meaning.
 */
#include "library/ChatHistoryModel.h"

#include "foundation/DateFormatter.h"
#include "library/core/ChatHistoryLoader.h"
#include "store/ChatConversation.h"

namespace morlane {

namespace {

// Conversation rows carry their day's row + 1; day rows carry 0.
constexpr quintptr dayRowsId = 0;

QString qText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ChatHistoryModel::ChatHistoryModel(const ChatHistoryLoader& loader, const DateFormatter& dayTitles,
                                   const DateFormatter& times, QObject* parent)
    : QAbstractItemModel(parent), loader_(loader), dayTitles_(dayTitles), times_(times) {}

// Joined conversations go to the end of the last day known, and new days follow. With counts of 3
// and 5, a merge of 2 joined and 1 new day inserts rows 5 to 6 under day 1, then row 2 at the top
// level.
void ChatHistoryModel::pageApplied(const HistoryMerge& merge) {
    if (merge.joined > 0 && !counts_.empty()) {
        const int day = static_cast<int>(counts_.size()) - 1;
        const int first = counts_.back();
        beginInsertRows(index(day, 0), first, first + static_cast<int>(merge.joined) - 1);
        // Changed between begin and end, as Qt requires of the row count.
        counts_.back() += static_cast<int>(merge.joined);
        endInsertRows();
    }
    if (merge.newDays == 0) return;
    const int first = static_cast<int>(counts_.size());
    beginInsertRows({}, first, first + static_cast<int>(merge.newDays) - 1);
    // counts_[i] stands for days[i], which needs firstNewDay to equal the number of days counted
    // so far.
    const auto& days = loader_.historyItems();
    for (std::size_t i = merge.firstNewDay; i < merge.firstNewDay + merge.newDays; ++i)
        counts_.push_back(static_cast<int>(days[i].conversations.size()));
    endInsertRows();
}

std::shared_ptr<ChatConversation> ChatHistoryModel::conversationAt(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == dayRowsId) return nullptr;
    // Takes off the 1 that index added; at throws if the loader has no such day.
    const auto& day = loader_.historyItems().at(index.internalId() - 1);
    return day.conversations.at(static_cast<std::size_t>(index.row()));
}

bool ChatHistoryModel::isDay(const QModelIndex& index) {
    return index.isValid() && index.internalId() == dayRowsId;
}

QModelIndex ChatHistoryModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid())
        return row < static_cast<int>(counts_.size()) ? createIndex(row, 0, dayRowsId)
                                                      : QModelIndex();
    // Conversations have no children, so a parent that is not a day gets an invalid index.
    if (!isDay(parent) || row >= counts_[static_cast<std::size_t>(parent.row())]) return {};
    // Row 4 of day 2 gets the id 3, which parent turns back into day row 2. The + 1 keeps day 0's
    // conversations apart from day rows.
    return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex ChatHistoryModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || isDay(child)) return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, dayRowsId);
}

int ChatHistoryModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(counts_.size());
    if (parent.column() != 0 || !isDay(parent)) return 0;
    return counts_[static_cast<std::size_t>(parent.row())];
}

int ChatHistoryModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant ChatHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (isDay(index)) {
        if (role == IsDayRole) return true;
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return qText(loader_.historyItems()
                             .at(static_cast<std::size_t>(index.row()))
                             .dateTime(dayTitles_));
        return {};
    }
    // The invalid and day indexes, for which conversationAt returns null by itself, were dealt
    // with above.
    const auto conversation = conversationAt(index);
    switch (role) {
        case IsDayRole:
            return false;
        case Qt::DisplayRole:
            return qText(conversation->prompt.name);
        case DescriptionRole:
            // front() needs at least one message, so a conversation without any shows an empty
            // text.
            return conversation->messages.empty() ? QString()
                                                  : qText(conversation->messages.front()->content);
        case TimeRole:
            return qText(times_.string(conversation->created));
        case Qt::AccessibleTextRole:
            return qText(conversation->prompt.name + ", " + times_.string(conversation->created));
        default:
            return {};
    }
}

Qt::ItemFlags ChatHistoryModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // A day is a heading: it cannot be chosen.
    if (isDay(index)) return Qt::ItemIsEnabled;
    // The last flag agrees with rowCount, which gives 0 for conversations.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace morlane
