#pragma once

#include <QStyledItemDelegate>
#include <functional>

namespace morlane {

class IconPixmaps;

// One assistant of the strip: its icon, its name at 12 px and a close
// button (greyed out for the default assistant) on a rounded background
// that darkens while selected. A press on an enabled close button reports
// the row instead of selecting it.
class ChatPromptItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kIconSide = 18;
    static constexpr int kCloseSide = 16;

    ChatPromptItemDelegate(IconPixmaps& pixmaps, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), pixmaps_(pixmaps) {}

    // The font the names are measured and drawn in.
    static QFont nameFont(const QFont& base);
    // Where the close button of an item sits.
    static QRect closeRect(const QRect& item);

    std::function<void(const QModelIndex&)> onClose;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    IconPixmaps& pixmaps_;
};

}  // namespace morlane
