/*
 * Draws a toast on its way in or out as a graphics effect on its widget. Each setAmount stores the
 * animation's amount and asks for a repaint; draw then takes the place and size from drawnRect and
 * the fade from opacity. ToastHostingView shapes its window with the same drawnRect, so the mask
 * and the picture must keep agreeing.
 */
#include "ui-kit/toast/ToastTransition.h"

#include <QPainter>
#include <algorithm>

namespace morlane {

namespace {

using ModeKind = AlertToast::DisplayMode::Kind;

}  // namespace

ToastTransition::ToastTransition(AlertToast::DisplayMode mode, QRect place, QSize host,
                                 QObject* parent)
    : QGraphicsEffect(parent), mode_(mode), place_(place), host_(host) {}

void ToastTransition::setAmount(qreal amount, bool removing) {
    amount_ = amount;
    removing_ = removing;
    // The bounding rectangle depends on the two values just stored, so Qt must be told after they
    // change or it would go on using the old area.
    updateBoundingRect();
    update();
}

QRectF ToastTransition::drawnRect(qreal amount, bool removing) const {
    const qreal away = 1 - amount;
    QRectF rect(place_);
    switch (mode_.kind) {
        case ModeKind::alert: {
            // At amount 0.5 the scale is 0.9: a card 200 wide is drawn 180 wide, about the same
            // centre.
            const qreal scale = 0.8 + 0.2 * amount;
            QRectF scaled(0, 0, rect.width() * scale, rect.height() * scale);
            scaled.moveCenter(rect.center());
            return scaled;
        }
        case ModeKind::hud:
            // With its bottom at 80, the toast starts 80 higher, just above the host's top edge,
            // and is 40 higher at amount 0.5.
            return rect.translated(0, -rect.bottom() * away);
        case ModeKind::banner:
            if (mode_.animation == AlertToast::BannerAnimation::pop)
                return rect.translated(0, (host_.height() - rect.top()) * away);
            if (removing) return rect.translated((host_.width() - rect.left()) * away, 0);
            return rect.translated(-rect.right() * away, 0);
    }
    return rect;
}

qreal ToastTransition::opacity(qreal amount) const {
    const bool pop =
        mode_.kind == ModeKind::banner && mode_.animation == AlertToast::BannerAnimation::pop;
    // An overshooting spring gives amounts such as 1.02, which must not become an opacity above 1.
    return pop ? 1 : std::clamp(amount, 0.0, 1.0);
}

QRectF ToastTransition::boundingRectFor(const QRectF& rect) const {
    // `rect` is the toast's own; the drawing moves with the toast and is
    // never larger than it (an alert grows to its size from within).
    const QRectF drawn = drawnRect(amount_, removing_);
    return rect.united(rect.translated(drawn.center() - QRectF(place_).center()));
}

void ToastTransition::draw(QPainter* painter) {
    // Only an amount of 1, give or take rounding above it, draws the source directly; a real
    // overshoot still has to be drawn displaced.
    if (amount_ >= 1 && amount_ <= 1 + 1e-9) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap =
        sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (pixmap.isNull()) return;
    const QRectF drawn = drawnRect(amount_, removing_);
    // The width alone gives the scale because drawnRect keeps the proportions; the floor of 1
    // avoids dividing by zero for an empty place.
    const qreal scale = drawn.width() / std::max<qreal>(1, place_.width());
    // Source coordinates are the toast's own: its resting place starts at
    // the origin.
    const QPointF centre = QRectF(QPointF(), QSizeF(place_.size())).center();
    painter->save();
    painter->setOpacity(painter->opacity() * opacity(amount_));
    painter->translate(drawn.center() - QRectF(place_).center());
    // The painter applies these to the pixmap in reverse: centre to the origin, scale, back again,
    // then the shift.
    painter->translate(centre);
    painter->scale(scale, scale);
    painter->translate(-centre);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

}  // namespace morlane
