#pragma once

#include <QPainter>
#include <QWidget>
#include <vector>

namespace morlane::test {

// Four patches of colour in a small window, placed exactly where asked and
// above the desktop's windows. Every colour has three different bytes, so
// swapped channels show; the corners of neighbouring patches touch, so a
// grab shifted by a pixel shows the neighbour's colour.
struct ColourPatch {
    QRect where;  // in the window
    QRgb colour;
};

inline const std::vector<ColourPatch>& colourPatches() {
    static const std::vector<ColourPatch> patches = {
        {{0, 0, 60, 40}, qRgb(0x12, 0x34, 0x56)},
        {{60, 0, 60, 40}, qRgb(0xe0, 0x40, 0x10)},
        {{0, 40, 60, 40}, qRgb(0x20, 0xc0, 0x70)},
        {{60, 40, 60, 40}, qRgb(0xf0, 0xd8, 0x08)},
    };
    return patches;
}

class ColourPatches final : public QWidget {
public:
    explicit ColourPatches(QPoint topLeft) {
        setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
                       Qt::WindowStaysOnTopHint);
        setGeometry(QRect(topLeft, QSize(120, 80)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (const auto& patch : colourPatches())
            painter.fillRect(patch.where, QColor(patch.colour));
    }
};

}  // namespace morlane::test
