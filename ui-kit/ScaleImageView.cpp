/*
 * Keeps one image and, at each paint, draws it centred at the larger of the two side ratios, so no
 * strip of the view stays bare.
 */
#include "ui-kit/ScaleImageView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui-kit/ViewStyle.h"

namespace morlane {

ScaleImageView::ScaleImageView(QWidget* parent) : QWidget(parent) {}

void ScaleImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

QSize ScaleImageView::sizeHint() const {
    if (image_.isNull()) return QWidget::sizeHint();
    // Pixels become logical units: an image 200 pixels wide with ratio 2 asks for 100.
    return (QSizeF(image_.size()) / image_.devicePixelRatioF()).toSize();
}

void ScaleImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull() || width() <= 0 || height() <= 0) return;
    const QSizeF source = image_.size();
    // A 200 by 100 image in a 100 by 100 view gives 0.5 and 1; taking 1 draws it 200 wide and
    // loses 50 at each side.
    const qreal scale = std::max(width() / source.width(), height() / source.height());
    QRectF target(QPointF(), source * scale);
    target.moveCenter(QRectF(rect()).center());

    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const qreal radius = cornerRadius(*this);
    if (radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), radius, radius);
        painter.setClipPath(clip);
    }
    painter.drawImage(target, image_);
}

}  // namespace morlane
