#pragma once

#include <QWidget>

class QAbstractScrollArea;

namespace morlane {

// Fades a horizontally scrolling list out at its left or right edge while
// more of it lies beyond that edge, so a clipped item reads as "more this
// way" rather than as cut off. It lies over the list's viewport, takes no
// mouse input and paints in the window colour behind the list.
class EdgeFade final : public QWidget {
public:
    static constexpr int kWidth = 36;

    EdgeFade(QAbstractScrollArea& area, Qt::Edge edge);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QAbstractScrollArea& area_;
    Qt::Edge edge_;
};

}  // namespace morlane
