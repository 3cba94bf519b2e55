/*
 * Judges a palette by its active window colour alone; a lightness of exactly 0.5 counts as light.
 */
#include "ui-kit/ColorScheme.h"

#include <QGuiApplication>
#include <QPalette>

namespace morlane {

ColorScheme colorSchemeOf(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5
               ? ColorScheme::dark
               : ColorScheme::light;
}

ColorScheme currentColorScheme() {
    return colorSchemeOf(QGuiApplication::palette());
}

}  // namespace morlane
