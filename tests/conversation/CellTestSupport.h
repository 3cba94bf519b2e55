#pragma once

#include <QApplication>
#include <QPalette>
#include <QStyle>

namespace morlane::test {

// A dark desktop palette (window, text and controls).
inline QPalette schemeDarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x1c, 0x1c, 0x1e));
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Base, QColor(0x1f, 0x1f, 0x22));
    p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Link, QColor(0x2a, 0x6f, 0xdb));
    return p;
}

// The application in the light or the dark scheme while the object lives.
class SchemePalette {
public:
    explicit SchemePalette(bool dark) : previous_(QApplication::palette()) {
        QApplication::setPalette(dark ? schemeDarkPalette()
                                      : QApplication::style()->standardPalette());
    }
    ~SchemePalette() { QApplication::setPalette(previous_); }
    SchemePalette(const SchemePalette&) = delete;
    SchemePalette& operator=(const SchemePalette&) = delete;

private:
    QPalette previous_;
};

}  // namespace morlane::test
