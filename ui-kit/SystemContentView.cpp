/*
 * Fills the part of the widget being repainted with a stored colour, resolved at that moment and
 * not when it was set. Switching the fill on or off asks for a repaint, and so does a palette
 * change, whereas storing a new colour does not.
 */
#include "ui-kit/SystemContentView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include "ui-kit/NamedColors.h"

namespace morlane {

SystemContentView::SystemContentView(QWidget* parent)
    : QWidget(parent), backgroundColor_(NamedColors::systemWhite()) {}

void SystemContentView::setUsesDynamicBackgroundColor(bool uses) {
    usesDynamicBackgroundColor_ = uses;
    update();
}

void SystemContentView::setBackgroundColor(const DynamicColor& color) {
    backgroundColor_ = color;
}

void SystemContentView::paintEvent(QPaintEvent* event) {
    if (!usesDynamicBackgroundColor_) return;
    QPainter painter(this);
    painter.fillRect(event->rect(), backgroundColor_.resolve());
}

void SystemContentView::changeEvent(QEvent* event) {
    // The desktop switched between light and dark: the named colour has
    // another value now.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        update();
    // The base class still gets each event, palette changes included, so its own handling goes on.
    QWidget::changeEvent(event);
}

}  // namespace morlane
