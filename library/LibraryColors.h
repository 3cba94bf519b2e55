#pragma once

#include <QColor>

#include "ui-kit/NamedColors.h"

namespace morlane {

// The library's containers: its gray-brown, washed out so that text and
// template images on it keep their contrast in light and dark.
inline QColor containerWash() {
    QColor wash = NamedColors::grayBrown().color();
    wash.setAlphaF(0.22);
    return wash;
}

}  // namespace morlane
