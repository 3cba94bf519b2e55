/*
 * Draws a check mark or cross as a line that grows from its start to its end. Showing the widget
 * starts an animation group, a pause followed by a stroke, which writes the `percentage` property
 * from 0 to 1. Each write asks for a repaint, and the paint strokes just that part of the mark's
 * path.
 */
#include "ui-kit/toast/AnimatedMark.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <cmath>

#include "ui-kit/toast/ToastSprings.h"

namespace morlane {

namespace {

constexpr int drawingDelayMs = 250;
constexpr double drawingSpeed = 0.75;

}  // namespace

AnimatedMark::AnimatedMark(Shape shape, QColor color, int size, QWidget* parent)
    : QWidget(parent),
      shape_(shape),
      color_(color),
      size_(size),
      drawing_(new QSequentialAnimationGroup(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Room for the round caps, which reach half a line beyond the square.
    setFixedSize(size + lineWidth(size), size + lineWidth(size));
    // The group plays its parts in the order they are added, so the pause has to come before the
    // stroke.
    drawing_->addPause(drawingDelayMs);
    auto* stroke = new QPropertyAnimation(this, "percentage", drawing_);
    stroke->setStartValue(0.0);
    stroke->setEndValue(1.0);
    stroke->setEasingCurve(smoothSpring().curve);
    // Running at 0.75 of the speed means lasting a third longer: 300 ms would become 400.
    stroke->setDuration(static_cast<int>(std::lround(smoothSpring().milliseconds / drawingSpeed)));
    drawing_->addAnimation(stroke);
}

// For a size of 50 the check mark goes from (0, 25) down to (20, 50) and up to (50, 0). The cross
// is two separate diagonals, so it is drawn one after the other.
QPainterPath AnimatedMark::path(Shape shape, int size) {
    const qreal s = size;
    QPainterPath path;
    if (shape == Shape::checkmark) {
        path.moveTo(0, s / 2);
        path.lineTo(s / 2.5, s);
        path.lineTo(s, 0);
    } else {
        path.moveTo(0, 0);
        path.lineTo(s, s);
        path.moveTo(s, 0);
        path.lineTo(0, s);
    }
    return path;
}

QPainterPath AnimatedMark::trimmed(const QPainterPath& path, qreal fraction) {
    // The marks are straight lines, so walking their elements is exact.
    qreal left = std::clamp(fraction, 0.0, 1.0) * path.length();
    QPainterPath result;
    QPointF last;
    for (int i = 0; i < path.elementCount() && left > 0; ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        const QPointF point(element.x, element.y);
        if (element.isMoveTo()) {
            result.moveTo(point);
        } else {
            const QLineF segment(last, point);
            if (segment.length() <= left) {
                result.lineTo(point);
            } else {
                result.lineTo(segment.pointAt(left / segment.length()));
            }
            // Goes below zero after a partly drawn segment, which ends the loop.
            left -= segment.length();
        }
        last = point;
    }
    return result;
}

void AnimatedMark::setPercentage(qreal percentage) {
    percentage_ = percentage;
    update();
}

bool AnimatedMark::isDrawing() const {
    return drawing_->state() == QAbstractAnimation::Running;
}

void AnimatedMark::paintEvent(QPaintEvent*) {
    if (percentage_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, lineWidth(size_), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Moves the square in by half a line, so the round caps stay inside the widget.
    painter.translate(lineWidth(size_) / 2.0, lineWidth(size_) / 2.0);
    painter.drawPath(trimmed(path(shape_, size_), percentage_));
}

void AnimatedMark::showEvent(QShowEvent* event) {
    // Hiding does not stop the drawing, so a mark shown again midway is left to run on.
    QWidget::showEvent(event);
    // Drawn once per appearance; a mark already complete stays drawn.
    if (percentage_ < 1 && drawing_->state() != QAbstractAnimation::Running) drawing_->start();
}

}  // namespace morlane
