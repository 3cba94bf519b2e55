/*
 * Wraps another icon and recolours its pixmaps on request. Painting and both pixmap calls go
 * through scaledPixmap, which takes the shape in its normal look and tints it with the application
 * palette's current button text colour. Questions about size and emptiness are passed to the
 * wrapped icon.
 */
#include "ui-kit/TemplateIconEngine.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include "ui-kit/ImageAsset.h"

namespace morlane {

namespace {

QColor inkFor(QIcon::Mode mode) {
    const QPalette palette = QGuiApplication::palette();
    // Just the disabled mode has its own ink; normal, active and selected share the active group's
    // colour.
    const auto group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
    return palette.color(group, QPalette::ButtonText);
}

}  // namespace

QString TemplateIconEngine::marker() {
    return QStringLiteral("morlane-template-image");
}

QPixmap TemplateIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                                         qreal scale) {
    // The shape's own disabled look would grey it twice; the ink says it.
    const QPixmap shape = shape_.pixmap(size, scale, QIcon::Normal, state);
    return tintedPixmap(shape, inkFor(mode));
}

QPixmap TemplateIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1.0);
}

void TemplateIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                               QIcon::State state) {
    // The device's pixel ratio is passed on so the shape is fetched sharp for that screen; a
    // painter without a device counts as 1.
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap image = scaledPixmap(rect.size(), mode, state, scale);
    // The size is taken in logical units, so 32 pixels at ratio 2 cover 16. An icon may return
    // less than was asked for, hence the centring instead of stretching to the rectangle.
    const QSize shown = image.deviceIndependentSize().toSize();
    QRect target(QPoint(), shown);
    target.moveCenter(rect.center());
    painter->drawPixmap(target, image);
}

QSize TemplateIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State state) {
    // Asks in normal mode, as scaledPixmap does, so the size reported belongs to the shape that
    // gets drawn.
    return shape_.actualSize(size, QIcon::Normal, state);
}

QList<QSize> TemplateIconEngine::availableSizes(QIcon::Mode, QIcon::State state) {
    return shape_.availableSizes(QIcon::Normal, state);
}

QString TemplateIconEngine::key() const {
    return marker();
}

QString TemplateIconEngine::iconName() {
    return marker();
}

bool TemplateIconEngine::isNull() {
    return shape_.isNull();
}

QIconEngine* TemplateIconEngine::clone() const {
    // The caller owns the new engine, which holds its own QIcon for the same shape.
    return new TemplateIconEngine(shape_);
}

}  // namespace morlane
