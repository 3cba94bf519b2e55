#pragma once

#include <QPalette>

namespace morlane::test {

// A light and a dark desktop palette, for showing a widget in both schemes.
QPalette lightPalette();
QPalette darkPalette();

// Gives the application a palette for the life of the object, as a desktop
// switching between light and dark does (widgets get
// QEvent::ApplicationPaletteChange), and puts the old one back afterwards.
class ScopedApplicationPalette {
public:
    explicit ScopedApplicationPalette(const QPalette& palette);
    ~ScopedApplicationPalette();
    ScopedApplicationPalette(const ScopedApplicationPalette&) = delete;
    ScopedApplicationPalette& operator=(const ScopedApplicationPalette&) = delete;

private:
    QPalette previous_;
};

}  // namespace morlane::test
