#include "conversation/markdown/ReplyColors.h"

#include <QLabel>
#include <QPalette>

#include "ui-kit/Contrast.h"
#include "ui-kit/NamedColors.h"

namespace morlane {

namespace {

// Links need to read as text does.
constexpr double kLinkContrast = 4.5;

QColor defaultLink(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(0x6c, 0xb4, 0xff) : QColor(0x0a, 0x64, 0xc8);
}

}  // namespace

ReplyColors ReplyColors::of(ColorScheme scheme, const QPalette& palette) {
    ReplyColors colors{.background = NamedColors::whiteGray500().color(scheme),
                       .text = NamedColors::systemBlack().color(scheme),
                       .link = palette.color(QPalette::Link)};
    // The desktop's link colour is kept when it reads on the box; many dark
    // palettes keep the light scheme's deep blue.
    colors.link.setAlpha(255);
    if (contrastRatio(colors.link, colors.background) < kLinkContrast)
        colors.link = defaultLink(scheme);
    return colors;
}

void applyReplyColors(QLabel& label, const ReplyColors& colors) {
    // A label without roles of its own takes its parent's: in the
    // conversation list, whose viewport is of the base colour, that would be
    // Base and Text, drawn in the desktop's colours instead of these.
    label.setBackgroundRole(QPalette::Window);
    label.setForegroundRole(QPalette::WindowText);
    QPalette palette = label.palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, colors.background);
        palette.setColor(group, QPalette::WindowText, colors.text);
        palette.setColor(group, QPalette::Text, colors.text);
        palette.setColor(group, QPalette::Link, colors.link);
    }
    label.setPalette(palette);
    label.setAutoFillBackground(true);
}

}  // namespace morlane
