#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <string_view>

namespace morlane {

// The application's own pictures, by name ("icon_tag_placeholder",
// "icon-avatar-logo", "icon-menu-logo", ...): drawings that scale to any
// size. A name the application lacks is a packaging fault and stops the
// program with "Unable to load image asset named <name>.".
QIcon loadImageAsset(std::string_view name);

// A symbol picture by its system name ("exclamationmark.triangle.fill",
// "checkmark", ...): a black shape to be tinted (see templateIcon and
// tintedPixmap). A name without a symbol stops the program with "Unable to
// load symbol image named <name>.".
QIcon systemSymbol(std::string_view name);

// Whether the application has a picture or a symbol of that name.
bool hasImageAsset(std::string_view name);
bool hasSystemSymbol(std::string_view name);

// The shape of `image` (its alpha) filled with `color`.
QPixmap tintedPixmap(const QPixmap& image, const QColor& color);

// A template image: only the shape of `shape` counts, drawn at paint time in
// the text colour of the application's palette (the disabled one for a
// disabled control), so it follows light and dark like the text beside it.
QIcon templateIcon(const QIcon& shape);
bool isTemplateIcon(const QIcon& icon);

}  // namespace morlane
