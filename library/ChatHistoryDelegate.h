#pragma once

#include <QIcon>
#include <QStyledItemDelegate>
#include <functional>

namespace morlane {

class ChatHistoryModel;
struct ChatAssistant;

// Draws the history's rows: a day as its title in medium weight; a
// conversation as its assistant's icon and name, the time on the right, and
// the first message below in at most two lines. Sizes follow the font-size
// setting: names at s, the rest at s - 1 in light weight.
class ChatHistoryDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using IconProvider = std::function<QIcon(const ChatAssistant&)>;

    // The content of a conversation row is at most this wide, centred.
    static constexpr int cellWidth = 360;
    static constexpr int iconSide = 28;

    ChatHistoryDelegate(const ChatHistoryModel& model, int fontSize, IconProvider icons,
                        QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    const QFont& nameFont() const { return nameFont_; }
    const QFont& dayFont() const { return dayFont_; }
    const QFont& detailFont() const { return detailFont_; }

private:
    void paintDay(QPainter* painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const;
    void paintConversation(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const;
    QRect contentRect(const QRect& row) const;

    const ChatHistoryModel& model_;
    IconProvider icons_;
    // The list lays every row out again at each page and paints each row it
    // shows: fonts, the placeholder and the heights are made once.
    QFont nameFont_;
    QFont dayFont_;
    QFont detailFont_;
    QIcon placeholder_;
    // Every row of a kind is as high as the others.
    int dayHeight_ = 0;
    int conversationHeight_ = 0;
};

}  // namespace morlane
