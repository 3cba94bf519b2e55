/*
 * Draws five dots circling a centre, driven by a looping animation that stores its value as the
 * phase and asks for a repaint. Painting derives each dot's angle and size from that phase through
 * the dot's own easing curve. Showing the widget starts the loop and hiding it stops it; when the
 * loop is not running, the dots are drawn at the top in their resting sizes.
 */
#include "ui-kit/toast/ActivityIndicator.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <array>

#include "ui-kit/NamedColors.h"

namespace morlane {

namespace {

// Each dot's pace through a turn: the higher the index, the faster it
// starts, so the dots fan out and meet again at the top.
QEasingCurve dotCurve(int index) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The first control point's height runs from 0.15 for index 0 to 0.95 for index 4; the curve
    // still ends at (1, 1) for every dot.
    curve.addCubicBezierSegment(QPointF(0.5, 0.15 + index / 5.0), QPointF(0.25, 1), QPointF(1, 1));
    return curve;
}

const std::array<QEasingCurve, ActivityIndicator::dotCount>& dotCurves() {
    // Built once, since every dot asks for its curve on each paint. The array's length is deduced,
    // so changing dotCount without changing this list fails to compile.
    static const std::array curves{dotCurve(0), dotCurve(1), dotCurve(2), dotCurve(3), dotCurve(4)};
    return curves;
}

}  // namespace

ActivityIndicator::ActivityIndicator(bool isAnimating, QWidget* parent)
    : QWidget(parent), isAnimating_(isAnimating), turn_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    turn_->setStartValue(0.0);
    turn_->setEndValue(1.0);
    turn_->setDuration(turnMilliseconds);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        phase_ = value.toReal();
        update();
    });
}

ActivityIndicator::~ActivityIndicator() = default;

bool ActivityIndicator::isTurning() const {
    return turn_->state() == QAbstractAnimation::Running;
}

QRectF ActivityIndicator::square(const QRectF& bounds) {
    const qreal side = std::min(bounds.width(), bounds.height());
    QRectF result(0, 0, side, side);
    result.moveCenter(bounds.center());
    return result;
}

QRectF ActivityIndicator::dotRect(qreal side) {
    const qreal diameter = side / 5;
    QRectF dot(0, 0, diameter, diameter);
    // Puts the dot's centre one radius below the top edge: side 30 gives diameter 6 and centre
    // (15, 3), so the dot touches the edge.
    dot.moveCenter(QPointF(side / 2, side / 2 + side / 10 - side / 2));
    return dot;
}

qreal ActivityIndicator::dotProgress(int index, qreal phase) {
    // The index must be 0 to 4; at() throws for anything else.
    return dotCurves().at(static_cast<std::size_t>(index)).valueForProgress(phase);
}

qreal ActivityIndicator::dotAngle(int index, qreal phase, bool animating) {
    return animating ? 360 * dotProgress(index, phase) : 0;
}

qreal ActivityIndicator::dotScale(int index, qreal phase, bool animating) {
    const qreal resting = 1 - index / 5.0;
    if (!animating) return resting;
    const qreal turning = index / 5.0 + 0.2;
    // Blends from the resting to the turning size as the dot advances: index 0 goes from 1 to 0.2,
    // index 4 from 0.2 to 1, and index 2 stays at 0.6.
    return resting + (turning - resting) * dotProgress(index, phase);
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(NamedColors::orange().color());
    const QRectF area = square(rect());
    const bool turning = isAnimating_ && isTurning();
    for (int i = 0; i < dotCount; ++i) {
        const QRectF dot = dotRect(area.width()).translated(area.topLeft());
        painter.save();
        // Moving the origin to the centre, rotating, then moving back turns the dot about the
        // square's centre rather than the widget's corner.
        painter.translate(area.center());
        painter.rotate(dotAngle(i, phase_, turning));
        painter.translate(-area.center());
        const qreal scale = dotScale(i, phase_, turning);
        QRectF scaled(0, 0, dot.width() * scale, dot.height() * scale);
        // Scaling about the dot's own centre keeps its distance from the middle unchanged.
        scaled.moveCenter(dot.center());
        painter.drawEllipse(scaled);
        // Undoes this dot's rotation, which would otherwise add to the next one's.
        painter.restore();
    }
}

void ActivityIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Appearing is what sets it turning.
    isAnimating_ = true;
    // Starting from the stopped state begins a new turn at 0, so the phase from before a hide is
    // not resumed.
    turn_->start();
}

void ActivityIndicator::hideEvent(QHideEvent* event) {
    turn_->stop();
    QWidget::hideEvent(event);
}

}  // namespace morlane
