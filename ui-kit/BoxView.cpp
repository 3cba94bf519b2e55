/*
 * Paints a rounded box with a thin outline, resolving both colours at each paint, so a palette
 * change needs only the repaint that changeEvent asks for.
 */
#include "ui-kit/BoxView.h"

#include <QEvent>
#include <QPainter>

#include "ui-kit/NamedColors.h"

namespace morlane {

namespace {

constexpr qreal boxRadius = 6;

}  // namespace

BoxView::BoxView(QWidget* parent) : QWidget(parent), fill_(NamedColors::whiteGray500()) {}

void BoxView::setBackgroundColor(const DynamicColor& color) {
    fill_ = color;
    update();
}

void BoxView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(NamedColors::systemBlack10().color(), 1));
    painter.setBrush(fill_.resolve());
    // The pen is centred on the path, so the half-pixel inset keeps the outline inside: a width of
    // 100 is outlined from 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), boxRadius, boxRadius);
}

void BoxView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

}  // namespace morlane
