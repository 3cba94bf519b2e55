#pragma once

#include <QColor>

#include "ui-kit/ColorAsset.h"

class QAbstractButton;
class QLabel;
class QWidget;

namespace morlane {

// Looks that any widget can be given in code, the way a form sets them: a
// corner radius that also clips the widget's content and children, a
// border, a background. Each is kept on the widget (the first one set hooks
// a small painter into it) and drawn from then on: the background below the
// widget's own drawing, the border above it. Named colours are resolved at
// each paint, so they follow light and dark. Reading a look that was never
// set gives 0 or a transparent colour. Main thread.
void setCornerRadius(QWidget& view, qreal radius);
qreal cornerRadius(const QWidget& view);
void setBorderColor(QWidget& view, const DynamicColor& color);
QColor borderColor(const QWidget& view);
void setBorderWidth(QWidget& view, qreal width);
qreal borderWidth(const QWidget& view);
void setBackColor(QWidget& view, const DynamicColor& color);
QColor backColor(const QWidget& view);

// Template images on buttons (their icon) and image labels (their pixmap):
// true draws the current image's shape in the palette's text colour, false
// brings the image back as it was. Reads false when there is no image or the
// image was replaced since; writing without an image changes nothing.
void setTemplate(QAbstractButton& button, bool isTemplate);
bool isTemplate(const QAbstractButton& button);
void setTemplate(QLabel& imageView, bool isTemplate);
bool isTemplate(const QLabel& imageView);

}  // namespace morlane
