/*
 * Composes a layer's transform parts into one matrix.
 */
#include "ui-kit/indicator/IndicatorLayer.h"

namespace morlane {

QTransform LayerTransform::toQTransform() const {
    if (matrix) return *matrix;
    QTransform scale = QTransform::fromScale(scaleX, scaleY);
    QTransform turn;
    turn.rotateRadians(rotationZ);
    // Translation comes last, so it is neither scaled nor turned.
    return scale * turn * QTransform::fromTranslate(translationX, translationY);
}

}  // namespace morlane
