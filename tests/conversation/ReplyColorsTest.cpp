#include <gtest/gtest.h>

#include <QPalette>

#include "conversation/markdown/ReplyColors.h"
#include "ui-kit/Contrast.h"
#include "ui-kit/NamedColors.h"

namespace morlane {
namespace {

QPalette withLink(const QColor& link) {
    QPalette palette;
    palette.setColor(QPalette::Link, link);
    return palette;
}

// Whatever link colour the desktop brings, a reply's text and links read on
// its box in both schemes; a readable desktop link colour is kept.
TEST(ReplyColors, TextAndLinksReadOnTheBoxInBothSchemes) {
    struct Case {
        ColorScheme scheme;
        QColor desktopLink;
        bool keptAsIs;
    };
    const Case cases[] = {
        {ColorScheme::light, QColor(0x0a, 0x50, 0xa0), true},
        {ColorScheme::light, QColor(0x8a, 0xc4, 0xff), false},  // a dark scheme's link
        {ColorScheme::dark, QColor(0x2a, 0x6f, 0xdb), false},   // a light scheme's deep blue
        {ColorScheme::dark, QColor(0x9c, 0xd0, 0xff), true},
        {ColorScheme::dark, QColor(0, 0, 0xff, 0x40), false},  // see-through
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktopLink.name(QColor::HexArgb).toStdString());
        const ReplyColors colors = ReplyColors::of(c.scheme, withLink(c.desktopLink));
        EXPECT_EQ(colors.background, NamedColors::whiteGray500().color(c.scheme));
        EXPECT_EQ(colors.text, NamedColors::systemBlack().color(c.scheme));
        EXPECT_GE(contrastRatio(colors.text, colors.background), 4.5);
        EXPECT_GE(contrastRatio(colors.link, colors.background), 4.5);
        EXPECT_EQ(colors.link.alpha(), 255);
        EXPECT_EQ(colors.link == c.desktopLink, c.keptAsIs);
    }
}

}  // namespace
}  // namespace morlane
