#pragma once

#include <QGraphicsEffect>

#include "ui-kit/toast/AlertToast.h"

namespace morlane {

// How a toast comes in and goes: drawn moved, scaled about its centre and
// faded, by an amount from 0 (off) to 1 (in place) that a spring drives
// (a spring that overshoots takes it past 1 for a moment).
//
// - alert: from 0.8 of its size, fading in;
// - HUD: down from above the host's top edge, fading in;
// - banner, slide: in from the leading edge, out towards the trailing one,
//   fading;
// - banner, pop: up from below the bottom edge, without fading.
class ToastTransition final : public QGraphicsEffect {
public:
    // `place`: where the toast rests, in its host's coordinates;
    // `host`: the host's size.
    ToastTransition(AlertToast::DisplayMode mode, QRect place, QSize host,
                    QObject* parent = nullptr);

    // `removing` chooses the way out where it differs from the way in.
    void setAmount(qreal amount, bool removing);
    qreal amount() const { return amount_; }

    // Where the toast is drawn at `amount`, in host coordinates.
    QRectF drawnRect(qreal amount, bool removing) const;
    qreal opacity(qreal amount) const;

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    AlertToast::DisplayMode mode_;
    QRect place_;
    QSize host_;
    qreal amount_ = 0;
    bool removing_ = false;
};

}  // namespace morlane
