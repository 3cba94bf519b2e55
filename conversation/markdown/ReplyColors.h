#pragma once

#include <QColor>

#include "ui-kit/ColorScheme.h"

class QLabel;
class QPalette;

namespace morlane {

// What a reply is drawn with: the fill of the assistant's reply box and the
// text and links on it, all from the panel's named colours, so a reply
// reads the same whether a web page or a plain label shows it. The desktop's
// own text colour is not used: it is made for the desktop's window colour,
// not for the box's, and a light text on the light box is what a dark theme
// otherwise gives.
struct ReplyColors {
    QColor background;
    QColor text;
    QColor link;

    static ReplyColors of(ColorScheme scheme, const QPalette& palette);
};

// Gives a label showing reply text the reply's colours, its background
// filled.
void applyReplyColors(QLabel& label, const ReplyColors& colors);

}  // namespace morlane
