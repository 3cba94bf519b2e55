#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

class QSequentialAnimationGroup;

namespace morlane {

// The check mark or cross of an alert toast, which draws itself from
// nothing to complete when it first appears, with a smooth spring started a
// quarter of a second late and run at three quarters of its speed. Main
// thread.
class AnimatedMark final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal percentage READ percentage WRITE setPercentage)
public:
    enum class Shape { checkmark, xmark };

    AnimatedMark(Shape shape, QColor color, int size, QWidget* parent = nullptr);

    // The mark's lines in a square of `size` with the y axis down.
    static QPainterPath path(Shape shape, int size);
    // The part of `path` from its start to `fraction` of its length.
    static QPainterPath trimmed(const QPainterPath& path, qreal fraction);
    // Line width: an eighth of the size, in whole points.
    static int lineWidth(int size) { return size / 8; }

    qreal percentage() const { return percentage_; }
    void setPercentage(qreal percentage);
    bool isDrawing() const;

    QSize sizeHint() const override { return {size_ + lineWidth(size_), size_ + lineWidth(size_)}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Shape shape_;
    QColor color_;
    int size_;
    qreal percentage_ = 0;
    QSequentialAnimationGroup* drawing_;
};

}  // namespace morlane
