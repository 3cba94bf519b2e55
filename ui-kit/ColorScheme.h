#pragma once

class QPalette;

namespace morlane {

// Light or dark, as the desktop's palette shows it. Qt 6.4 has no colour
// scheme of its own, so the palette decides: dark when the window colour's
// lightness is below one half. Widgets that draw named colours repaint on
// QEvent::ApplicationPaletteChange (and PaletteChange), which is when this
// can change.
enum class ColorScheme { light, dark };

ColorScheme colorSchemeOf(const QPalette& palette);
// The application's palette's scheme; main thread.
ColorScheme currentColorScheme();

}  // namespace morlane
