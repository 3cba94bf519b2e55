/*
 * Lays a strip over one side of a scroll area's viewport and paints it from clear to the window
 * colour. follow() places the strip and decides whether it shows; it runs at construction, when
 * the horizontal bar's value or range changes, and when the viewport is resized or shown.
 */
#include "ui-kit/EdgeFade.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

namespace morlane {

EdgeFade::EdgeFade(QAbstractScrollArea& area, Qt::Edge edge)
    : QWidget(area.viewport()), area_(area), edge_(edge) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // No layout manages the strip, so it has to watch the viewport to keep its height and
    // position.
    area.viewport()->installEventFilter(this);
    QScrollBar* bar = area.horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &EdgeFade::follow);
    connect(bar, &QScrollBar::rangeChanged, this, &EdgeFade::follow);
    follow();
}

bool EdgeFade::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_.viewport() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        follow();
    return QWidget::eventFilter(watched, event);
}

// Shown only while part of the list lies beyond the edge.
void EdgeFade::follow() {
    const QWidget* viewport = area_.viewport();
    const QScrollBar* bar = area_.horizontalScrollBar();
    // In a viewport 300 wide the right strip starts at 300 - 36 = 264.
    const int x = edge_ == Qt::LeftEdge ? 0 : viewport->width() - kWidth;
    setGeometry(x, 0, kWidth, viewport->height());
    // When everything fits, the bar's minimum, value and maximum are equal and neither edge shows
    // a fade.
    const bool more =
        edge_ == Qt::LeftEdge ? bar->value() > bar->minimum() : bar->value() < bar->maximum();
    setVisible(more);
    raise();
}

void EdgeFade::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor solid = area_.palette().color(QPalette::Window);
    // The same colour at alpha 0, so only the opacity changes along the strip.
    QColor clear = solid;
    clear.setAlpha(0);
    const bool right = edge_ != Qt::LeftEdge;
    QLinearGradient gradient(0, 0, width(), 0);
    // Solid over the last few pixels, so nothing shows right at the edge.
    gradient.setColorAt(0, right ? clear : solid);
    // At the right edge the fade takes the first 27 of the 36 pixels and the last 9 are solid; the
    // left edge mirrors this.
    gradient.setColorAt(right ? 0.75 : 0.25, solid);
    gradient.setColorAt(1, right ? solid : clear);
    painter.fillRect(rect(), gradient);
}

}  // namespace morlane
