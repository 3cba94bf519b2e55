#pragma once

#include <QStyledItemDelegate>

namespace morlane {

class IconPixmaps;

// One cell of the icon grid: the icon as a template image in the text
// colour, on an orange tint while selected.
class MorlaneIconDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kSide = 30;
    static constexpr int kImageSide = 22;

    MorlaneIconDelegate(IconPixmaps& pixmaps, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), pixmaps_(pixmaps) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {kSide, kSide};
    }

private:
    IconPixmaps& pixmaps_;
};

}  // namespace morlane
