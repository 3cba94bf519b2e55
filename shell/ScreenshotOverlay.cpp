/*
 * Shows a frozen picture of one screen and turns a left-button drag over it into a rectangle of
 * that picture's pixels. Press, move and release share from_, to_ and dragging_, and each repaint
 * reads them back through selection(). Release and Esc both end in finish(), which reports the
 * result and closes the window.
 */
#include "shell/ScreenshotOverlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace morlane {

ScreenshotOverlay::ScreenshotOverlay(QScreen* screen, QImage frozen,
                                     std::function<void(QRect)> picked)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      frozen_(std::move(frozen)),
      picked_(std::move(picked)) {
    setObjectName(QStringLiteral("ScreenshotOverlay"));
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::CrossCursor);
    setGeometry(screen->geometry());
}

QRect ScreenshotOverlay::selection() const {
    return QRect(from_, to_).normalized();
}

void ScreenshotOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(rect(), frozen_);
    // Dim all but the region being chosen.
    QRegion dim(rect());
    if (dragging_) dim -= QRegion(selection());
    painter.setClipRegion(dim);
    painter.fillRect(rect(), QColor(0, 0, 0, 90));
    painter.setClipping(false);
    if (dragging_) {
        painter.setPen(QPen(QColor(255, 255, 255, 220), 1, Qt::DashLine));
        // A one-pixel pen outlines one pixel beyond the rectangle's size, so the shrink keeps the
        // line inside the selection.
        painter.drawRect(selection().adjusted(0, 0, -1, -1));
    }
}

void ScreenshotOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    from_ = to_ = event->position().toPoint();
    dragging_ = true;
    update();
}

void ScreenshotOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    to_ = event->position().toPoint();
    update();
}

void ScreenshotOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    to_ = event->position().toPoint();
    dragging_ = false;
    // From widget points to the image's pixels.
    const qreal scaleX = qreal(frozen_.width()) / qMax(1, width());
    const qreal scaleY = qreal(frozen_.height()) / qMax(1, height());
    const QRect chosen = selection();
    // With a 1920-point-wide window over a 3840-pixel image scaleX is 2, so a selection at x 100,
    // 50 wide, becomes x 200, 100 wide; the intersection cuts off a drag that ended past the
    // window's edge.
    finish(QRect(qRound(chosen.x() * scaleX), qRound(chosen.y() * scaleY),
                 qRound(chosen.width() * scaleX), qRound(chosen.height() * scaleY))
               .intersected(frozen_.rect()));
}

void ScreenshotOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        finish(QRect());
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScreenshotOverlay::finish(QRect region) {
    // Emptying picked_ before the call lets it run once at most, even if the callback leads back
    // here.
    if (auto picked = std::exchange(picked_, {})) picked(region);
    close();
}

}  // namespace morlane
