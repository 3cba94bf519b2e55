/*
 * Tests the toast views by drawing them off screen and reading pixels back, and the layout rules
 * by computing rectangles without a widget. A toast built by make goes into an AlertToastView,
 * drawn renders that to an image, and tintPixels and closestSymbol judge colour and shape inside
 * the rectangles that the view's toastLayout reports. The layout table skips the view and calls
 * AlertToastLayout::of directly. The AnimatedMark tests check path geometry and when drawing
 * starts. Tests that compare pixels set the application palette before drawing, because the
 * expected colours belong to one scheme. The last test saves one sheet of toasts per scheme.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/toast/ActivityIndicator.h"
#include "ui-kit/toast/AlertToastView.h"
#include "ui-kit/toast/AnimatedMark.h"
#include "ui-kit/toast/BlurView.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {
namespace {

using Mode = AlertToast::DisplayMode;
using ToastType = AlertToast::AlertType;
// The width handed to the layouts and views. It is far wider than 175, so a card held to 175 is
// limited by the layout's own rule and not by lack of room.
constexpr int offered = 480;

// Builds a toast whose style is present but empty, so a test can replace it or set one field
// through the optional. An absent title (nullopt) and an empty one ("") are kept apart here,
// because the layouts treat them differently.
AlertToast make(Mode mode, ToastType type, std::optional<std::string> title,
                std::optional<std::string> subTitle = std::nullopt,
                AlertToast::DismissMode dismiss = AlertToast::DismissMode::auto_) {
    // Designated initialisers must follow the order in which the fields of AlertToast are
    // declared.
    return {.displayMode = mode,
            .dismissMode = dismiss,
            .type = std::move(type),
            .title = std::move(title),
            .subTitle = std::move(subTitle),
            .style = AlertToast::AlertStyle{}};
}

// The icon area as drawn, on a known background.
QImage drawn(AlertToastView& view) {
    // No test resizes its view first: the size is the one the view gave itself when it was
    // constructed.
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and white has no saturation, so the untouched
    // background cannot count as tint.
    image.fill(Qt::white);
    // DrawChildren alone leaves out the view's own window background, so the white fill stays
    // visible wherever no child paints.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The pixels of `image` inside `area` that are nearly opaque colour, not
// the grey of background and text: the tinted symbol.
std::vector<QColor> tintPixels(const QImage& image, QRect area) {
    std::vector<QColor> found;
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence <= here.
    // An empty rectangle gives no passes and so an empty result.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Greys have saturation 0 and pure colours 1. A pure blue blended half into white,
            // (127, 127, 255), is at about 0.502 and just counts; paler edge pixels drop out.
            if (c.hsvSaturationF() > 0.5) found.push_back(c);
        }
    return found;
}

// Which of the symbols `candidates` the drawn area looks like: the one whose
// own shape, drawn in the same square, differs in the fewest pixels.
std::string closestSymbol(const QImage& image, QRect area,
                          const std::vector<std::string>& candidates) {
    // Stays empty when there are no candidates. On a tie the earlier candidate wins, since a later
    // one must be strictly better.
    std::string best;
    // -1 means that nothing has been compared yet; a real difference is 0 or more.
    long bestDifference = -1;
    for (const auto& name : candidates) {
        const QPixmap shape = systemSymbol(name).pixmap(area.size(), 1.0);
        // The candidate is drawn alone on transparency, so its alpha gives the shape whatever
        // colour the symbol has.
        QImage alone(area.size(), QImage::Format_ARGB32_Premultiplied);
        alone.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixels of the image are read.
            QPainter painter(&alone);
            // Fits the symbol into the square without distorting it. A 20 × 10 shape in a 26 × 26
            // area becomes 26 × 13 and is then centred, leaving 6.5 above and below.
            QRectF target(QPointF(), shape.deviceIndependentSize().scaled(QSizeF(area.size()),
                                                                          Qt::KeepAspectRatio));
            target.moveCenter(QRectF(QPointF(), QSizeF(area.size())).center());
            painter.drawPixmap(target, shape, QRectF(shape.rect()));
        }
        long difference = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                // Half coverage decides on the symbol's side and saturation on the drawn side, so
                // both reduce to yes or no and the tint itself does not matter.
                const bool inked = qAlpha(alone.pixel(x, y)) > 128;
                const bool painted =
                    image.pixelColor(area.left() + x, area.top() + y).hsvSaturationF() > 0.5;
                // A mismatch in either direction adds 1: ink that was not drawn, or drawing where
                // the symbol has no ink.
                difference += inked != painted;
            }
        if (bestDifference < 0 || difference < bestDifference) {
            bestDifference = difference;
            best = name;
        }
    }
    return best;
}

// Compares channel by channel, with the tolerance included: at 12, a red of 200 matches 212 but
// not 213. Alpha is ignored.
bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Checks colour and shape separately, because a right tint on a wrong symbol, or the reverse,
// would pass either check alone.
TEST(AlertToastView, EachKindShowsItsSymbolInItsTint) {
    test::ScopedApplicationPalette light(test::lightPalette());
    // closestSymbol can answer only with one of these names, so a kind whose symbol is missing
    // from the list fails below. Extend it when a kind gets a new symbol.
    const std::vector<std::string> symbols{"bell.badge.fill", "exclamationmark.triangle.fill"};
    for (ToastKind kind :
         {ToastKind::success, ToastKind::warning, ToastKind::error, ToastKind::info}) {
        const ToastKindLook look = toastKindLook(kind);
        SCOPED_TRACE(look.symbol);
        for (Mode mode : {Mode::hud(), Mode::banner(AlertToast::BannerAnimation::slide)}) {
            AlertToastView view(
                make(mode, ToastType::systemImage(look.symbol, look.color), "Title"), offered,
                nullptr);
            const QImage image = drawn(view);
            const QRect icon = view.toastLayout().icon;
            const auto pixels = tintPixels(image, icon);
            // Stops the test if hardly anything was drawn, as a majority of a few pixels would
            // prove little.
            ASSERT_GT(pixels.size(), 20u);
            std::size_t matching = 0;
            for (const QColor& c : pixels)
                matching += near(c, look.color.color(ColorScheme::light));
            // Smoothed edges blend the tint with the card, so a majority is asked for and not
            // every pixel. Of 41 pixels, 21 must match.
            EXPECT_GT(matching, pixels.size() / 2);
            EXPECT_EQ(closestSymbol(image, icon, symbols), look.symbol);
            // Nothing of the tint outside the icon.
            QRect beside = view.toastLayout().title;
            EXPECT_TRUE(tintPixels(image, beside).empty());
        }
    }
}

// The same asset and tint go through three modes, so a difference in the result comes from the
// mode alone.
TEST(AlertToastView, AnAssetIsTintedInHudAndBannerButKeepsItsColoursInTheAlert) {
    // The avatar logo has colours of its own; tinted, it is all red.
    const QColor red = NamedColors::red().color(ColorScheme::light);
    test::ScopedApplicationPalette light(test::lightPalette());
    struct Row {
        Mode mode;
        bool tinted;
    };
    for (const Row& row :
         {Row{Mode::hud(), true}, Row{Mode::banner(AlertToast::BannerAnimation::pop), true},
          Row{Mode::alert(), false}}) {
        AlertToastView view(
            make(row.mode, ToastType::image("icon-avatar-logo", NamedColors::red()), "Avatar"),
            offered, nullptr);
        const QImage image = drawn(view);
        const QRect icon = view.toastLayout().icon;
        const auto pixels = tintPixels(image, icon);
        std::size_t reds = 0;
        // The tolerance is wider than the default so that slightly blended reds still count.
        for (const QColor& c : pixels) reds += near(c, red, 30);
        std::size_t blues = 0;
        for (int y = icon.top(); y <= icon.bottom(); ++y)
            for (int x = icon.left(); x <= icon.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Looks at the whole icon area, not just its saturated pixels. Against a red of
                // 100 a blue of 141 counts and 140 does not; white fails because its channels are
                // equal.
                blues += c.blue() > c.red() + 40;
            }
        if (row.tinted) {
            ASSERT_FALSE(pixels.empty());
            // All but the blended edge.
            EXPECT_GT(reds, pixels.size() * 9 / 10);
            EXPECT_EQ(blues, 0u);
        } else {
            EXPECT_EQ(reds, 0u) << "the alert drew the asset tinted";
            EXPECT_GT(blues, 100u) << "the asset's own blue is missing";
        }
    }
}

TEST(AlertToastView, LayoutsFollowTheirRules) {
    // Has no spaces, so breaking the title between words is not enough to keep it inside the card.
    const std::string longTitle(400, 'w');
    struct Row {
        const char* name;
        AlertToast toast;
        // Takes the finished layout, so that a row can state whichever rules matter to it.
        std::function<void(const AlertToastLayout&)> check;
    };
    const Row rows[] = {
        {"payload alert within 175 × 175",
         make(Mode::alert(), ToastType::complete(NamedColors::green()),
              "A very long title that would make any box wider than it should be if it were "
              "allowed to grow " +
                  longTitle,
              "and a subtitle"),
         [](const AlertToastLayout& l) {
             // An upper limit only: this kind of card may be smaller, while the symbol alert below
             // has to be exactly 175 × 175.
             EXPECT_LE(l.card.width(), 175);
             EXPECT_LE(l.card.height(), 175);
             EXPECT_EQ(l.icon.size(), QSize(50, 50));
             EXPECT_TRUE(l.card.contains(l.title));
         }},
        {"symbol alert fills its frame",
         make(Mode::alert(), ToastType::systemImage("bell.badge.fill", NamedColors::blue()), "Hi"),
         [](const AlertToastLayout& l) {
             EXPECT_EQ(l.card.size(), QSize(175, 175));
             EXPECT_GT(l.icon.width(), 50);
             // bottom() is the icon's last row, so a title starting directly below it passes: rows
             // 10 to 59, then a title at 60.
             EXPECT_LT(l.icon.bottom(), l.title.top());
         }},
        {"regular alert without texts: only the padding",
         make(Mode::alert(), ToastType::regular(), std::nullopt),
         [](const AlertToastLayout& l) {
             // With nothing inside, the card is its padding: 32 in total across each dimension.
             EXPECT_EQ(l.card.size(), QSize(32, 32));
             EXPECT_FALSE(l.hasTitle);
         }},
        {"regular alert with a long title is not limited to 175",
         make(Mode::alert(), ToastType::regular(),
              "A title longer than one hundred and seventy "
              "five points set in the body font, bold"),
         [](const AlertToastLayout& l) { EXPECT_GT(l.card.width(), 175); }},
        {"loading alert: a 30 × 30 spinner, no 175 limit",
         make(Mode::alert(), ToastType::loading(), ""),
         [](const AlertToastLayout& l) {
             EXPECT_EQ(l.icon.size(), QSize(30, 30));
             // The spinner's 30 plus the same 32 of padding. The empty title adds no height, as in
             // the row after this one.
             EXPECT_EQ(l.card.size(), QSize(62, 62));
         }},
        {"empty title in the alert: no title line",
         make(Mode::alert(), ToastType::regular(), "", "below"),
         [](const AlertToastLayout& l) {
             // In the alert "" counts as no title, although a title was given; the HUD and banner
             // rows below keep the line.
             EXPECT_FALSE(l.hasTitle);
             EXPECT_TRUE(l.hasSubTitle);
         }},
        {"button mode adds Close under a divider",
         make(Mode::alert(), ToastType::regular(), "Done", std::nullopt,
              AlertToast::DismissMode::button),
         [](const AlertToastLayout& l) {
             EXPECT_TRUE(l.hasClose);
             EXPECT_EQ(l.closeText, QStringLiteral("Close"));
             // Fixes the order from top to bottom without overlap: title, divider, Close.
             EXPECT_LT(l.title.bottom(), l.divider.top());
             EXPECT_LT(l.divider.bottom(), l.close.top());
         }},
        {"HUD with an empty title keeps its line",
         make(Mode::hud(), ToastType::systemImage("bell.badge.fill", NamedColors::blue()), ""),
         [](const AlertToastLayout& l) {
             EXPECT_TRUE(l.hasTitle);
             // The text is empty, so this height has to come from the font's line and not from the
             // text's own bounds.
             EXPECT_GT(l.title.height(), 0);
             EXPECT_GE(l.card.height(), 50);
         }},
        {"HUD with neither text: the icon alone, still 50 high",
         make(Mode::hud(), ToastType::systemImage("bell.badge.fill", NamedColors::blue()),
              std::nullopt),
         [](const AlertToastLayout& l) {
             EXPECT_FALSE(l.hasTitle);
             EXPECT_EQ(l.card.height(), 50);
             // The icon's 20 plus 40 of padding across the width. The height comes from the
             // minimum of 50.
             EXPECT_EQ(l.card.width(), 20 + 40);
             EXPECT_EQ(l.icon.size(), QSize(20, 20));
         }},
        {"HUD of a regular type centres its texts",
         make(Mode::hud(), ToastType::regular(), "Centred title", "a longer line under it"),
         [](const AlertToastLayout& l) {
             // QRect::center() rounds to whole pixels, so two centred boxes, one of odd and one of
             // even width, can differ by 1.
             EXPECT_NEAR(l.title.center().x(), l.card.center().x(), 1);
             EXPECT_NEAR(l.subTitle.center().x(), l.card.center().x(), 1);
         }},
        {"HUD of another type leads with its texts",
         make(Mode::hud(), ToastType::systemImage("bell.badge.fill", NamedColors::blue()), "T",
              "a longer line under it"),
         [](const AlertToastLayout& l) {
             EXPECT_EQ(l.title.left(), l.subTitle.left());
             // right() is the last column inside the icon, so + 1 steps past it and 16 is the gap.
             // An icon on columns 20 to 39 puts the texts at 56.
             EXPECT_EQ(l.title.left(), l.icon.right() + 1 + 16);
         }},
        {"banner with an absent title keeps an empty title line",
         make(Mode::banner(AlertToast::BannerAnimation::slide),
              ToastType::systemImage("bell.badge.fill", NamedColors::blue()), std::nullopt, "sub"),
         [](const AlertToastLayout& l) {
             EXPECT_TRUE(l.hasTitle);
             EXPECT_TRUE(l.titleText.isEmpty());
             // The missing title still takes its line: with the title's last row at 29, the
             // subtitle starts at 36, after a gap of 6.
             EXPECT_EQ(l.subTitle.top(), l.title.bottom() + 1 + 6);
             EXPECT_EQ(l.icon.size(), QSize(26, 26));
             EXPECT_EQ(l.subTitleOpacity, 1);
         }},
    };
    for (const Row& row : rows) {
        // Adds the row's name to a failure message, which would otherwise point into a lambda
        // without saying which toast it was given.
        SCOPED_TRACE(row.name);
        row.check(AlertToastLayout::of(row.toast, offered));
    }
}

// Sets one style field at a time and checks that the fields left unset fall back to the defaults.
TEST(AlertToastView, StyleOverridesAndWhatTheyLeave) {
    QFont big = AlertToastLayout::body();
    // Needs a body font sized in points: pointSizeF() is -1 for a font sized in pixels.
    big.setPointSizeF(big.pointSizeF() * 2);
    AlertToast toast = make(Mode::hud(), ToastType::regular(), "Styled", "sub");
    toast.style = AlertToast::AlertStyle{.titleColor = DynamicColor(QColor(Qt::red))};
    AlertToastLayout plain = AlertToastLayout::of(toast, offered);
    EXPECT_EQ(plain.titleFont, AlertToastLayout::bodyBold());
    EXPECT_EQ(plain.subTitleFont, AlertToastLayout::footnote());
    // The layout computed above is a separate value, so the new font shows only after calling of
    // again.
    toast.style->titleFont = big;
    EXPECT_EQ(AlertToastLayout::of(toast, offered).titleFont, big);

    // With only a title colour the background is still the blurred host.
    test::ScopedApplicationPalette light(test::lightPalette());
    // No backdrop is passed, so the card is expected to show the blur's plain tint. The contact
    // sheet below passes a real one.
    AlertToastView view(toast, offered, nullptr);
    const QImage image = drawn(view);
    // Half way down the card the rounded corners are out of the way, and 4 in from the left edge
    // misses the centred texts.
    const QColor middle =
        image.pixelColor(view.toastLayout().card.left() + 4, view.toastLayout().card.center().y());
    EXPECT_TRUE(near(middle, BlurView::tint(ColorScheme::light), 8)) << middle.name().toStdString();
}

TEST(AlertToastView, TheBannersTitleColourColoursBothLines) {
    test::ScopedApplicationPalette light(test::lightPalette());
    AlertToast toast = make(Mode::banner(AlertToast::BannerAnimation::slide), ToastType::regular(),
                            "WWWWW", "WWWWW");
    // The subtitle asks for red on purpose: the test passes only if the banner ignores it and uses
    // the title's blue. On a white card, blending blue at the edges still leaves more blue than
    // red.
    toast.style = AlertToast::AlertStyle{.backgroundColor = DynamicColor(QColor(Qt::white)),
                                         .titleColor = DynamicColor(QColor(0, 0, 255)),
                                         .subTitleColor = DynamicColor(QColor(255, 0, 0))};
    AlertToastView view(toast, offered, nullptr);
    const QImage image = drawn(view);
    for (QRect line : {view.toastLayout().title, view.toastLayout().subTitle}) {
        const auto pixels = tintPixels(image, line);
        ASSERT_FALSE(pixels.empty());
        for (const QColor& c : pixels) EXPECT_GT(c.blue(), c.red());
    }
}

TEST(AnimatedMark, PathsAndStrokeOfASize50Mark) {
    // Both values fit an eighth of the size, rounded down: 50 / 8 gives 6 and 7 / 8 gives 0.
    EXPECT_EQ(AnimatedMark::lineWidth(50), 6);
    EXPECT_EQ(AnimatedMark::lineWidth(7), 0);
    const QPainterPath check = AnimatedMark::path(AnimatedMark::Shape::checkmark, 50);
    ASSERT_EQ(check.elementCount(), 3);
    // y grows downwards, so the tick starts half way down the left side, dips to the bottom at x =
    // 20 and rises to the top right corner.
    EXPECT_EQ(QPointF(check.elementAt(0)), QPointF(0, 25));
    EXPECT_EQ(QPointF(check.elementAt(1)), QPointF(20, 50));
    EXPECT_EQ(QPointF(check.elementAt(2)), QPointF(50, 0));
    const QPainterPath cross = AnimatedMark::path(AnimatedMark::Shape::xmark, 50);
    ASSERT_EQ(cross.elementCount(), 4);
    // The cross is two separate strokes, so its third element lifts the pen instead of drawing a
    // line from the end of the first diagonal.
    EXPECT_TRUE(cross.elementAt(2).isMoveTo());
    EXPECT_EQ(QPointF(cross.elementAt(3)), QPointF(0, 50));
}

// The fraction is measured along the drawn strokes. A size 50 cross has two diagonals of about
// 70.7, so 141.4 in all, and the jump between them does not count.
TEST(AnimatedMark, TrimmingDrawsThePathUpToAFractionOfItsLength) {
    const QPainterPath cross = AnimatedMark::path(AnimatedMark::Shape::xmark, 50);
    EXPECT_TRUE(AnimatedMark::trimmed(cross, 0).isEmpty());
    // Half of the cross is its first diagonal.
    const QPainterPath half = AnimatedMark::trimmed(cross, 0.5);
    EXPECT_NEAR(half.length(), cross.length() / 2, 1e-6);
    // The trimmed path has to end here. Had it already moved on to the second diagonal, its
    // current position would be that stroke's start.
    EXPECT_EQ(half.currentPosition(), QPointF(50, 50));
    const QPainterPath quarter = AnimatedMark::trimmed(cross, 0.25);
    EXPECT_NEAR(quarter.currentPosition().x(), 25, 1e-6);
    // 0.75 is the whole first diagonal plus half of the second, which ends in the centre at (25,
    // 25).
    const QPainterPath three = AnimatedMark::trimmed(cross, 0.75);
    EXPECT_NEAR(three.currentPosition().x(), 25, 1e-6);
    EXPECT_NEAR(three.currentPosition().y(), 25, 1e-6);
    EXPECT_NEAR(AnimatedMark::trimmed(cross, 1).length(), cross.length(), 1e-6);
}

TEST(AnimatedMark, DrawsItselfOnceWhenItAppears) {
    QWidget window;
    window.resize(100, 100);
    // The window owns the mark and deletes it. The mark is created before the window is shown, so
    // it appears together with the window.
    auto* mark = new AnimatedMark(AnimatedMark::Shape::checkmark, Qt::green, 50, &window);
    EXPECT_EQ(mark->percentage(), 0);
    window.show();
    // No event loop has run since show(), so this does not depend on how fast the drawing goes.
    EXPECT_TRUE(mark->isDrawing());
    // Jumps to the end instead of waiting for the drawing to finish; hiding and showing the mark
    // must then not start it over.
    mark->setPercentage(1);
    mark->hide();
    mark->show();
    EXPECT_EQ(mark->percentage(), 1) << "a complete mark stays drawn";
}

// Every layout, kind and scheme side by side, for a person to look at.
TEST(AlertToastView, ContactSheet) {
    struct Entry {
        const char* label;
        ToastType type;
        std::optional<std::string> title;
        std::optional<std::string> subTitle;
        AlertToast::DismissMode dismiss = AlertToast::DismissMode::auto_;
        // When false, the toast keeps the empty style from make, so the blurred backdrop shows
        // through it.
        bool styled = true;
    };
    const auto kindType = [](ToastKind kind) {
        const ToastKindLook look = toastKindLook(kind);
        return ToastType::systemImage(look.symbol, look.color);
    };
    const std::vector<Entry> entries{
        {"success", kindType(ToastKind::success), "Saved successfully", std::nullopt},
        {"warning", kindType(ToastKind::warning), "Key is missing", "Open the settings"},
        {"error", kindType(ToastKind::error), "Request failed", std::nullopt},
        {"info", kindType(ToastKind::info), "Copied to the clipboard", std::nullopt},
        {"complete", ToastType::complete(NamedColors::green()), "Done", std::nullopt},
        {"cross", ToastType::error(NamedColors::red()), "Failed", std::nullopt},
        {"loading", ToastType::loading(), "", std::nullopt, AlertToast::DismissMode::auto_, false},
        {"regular", ToastType::regular(), "Plain message", "with a second line, a little longer"},
        {"button", ToastType::regular(), "Tap to close", std::nullopt,
         AlertToast::DismissMode::button, false},
    };
    const std::vector<Mode> modes{Mode::alert(), Mode::hud(),
                                  Mode::banner(AlertToast::BannerAnimation::slide)};
    // One column per entry and one row per mode: nine entries and three modes give a sheet of 2700
    // × 600.
    constexpr int cellWidth = 300, cellHeight = 200;
    for (const auto& [scheme, palette] :
         {std::pair{"light", test::lightPalette()}, std::pair{"dark", test::darkPalette()}}) {
        // Lives for the whole pass, so the backdrop, the toasts and the saved sheet belong to the
        // same scheme.
        test::ScopedApplicationPalette applied(palette);
        // Coloured stripes behind the toasts, so the blurred background
        // shows for those without a colour of their own.
        QImage background(cellWidth, cellHeight, QImage::Format_ARGB32_Premultiplied);
        background.fill(palette.color(QPalette::Window));
        {
            QPainter stripes(&background);
            stripes.setOpacity(0.35);
            // Stripes 15 wide with gaps of 15, their hue equal to x: ten of them, from 0 to 270.
            // The % 360 keeps the hue valid if the cell is made wider than 360.
            for (int x = 0; x < cellWidth; x += 30)
                stripes.fillRect(x, 0, 15, cellHeight, QColor::fromHsv(x % 360, 160, 230));
        }
        // Built after the stripes' painter is gone, and declared outside the loops so that it
        // outlives the views that are given its address.
        const BlurView backdrop(background);
        QImage sheet(cellWidth * static_cast<int>(entries.size()),
                     cellHeight * static_cast<int>(modes.size()),
                     QImage::Format_ARGB32_Premultiplied);
        sheet.fill(palette.color(QPalette::Window));
        QPainter painter(&sheet);
        for (std::size_t row = 0; row < modes.size(); ++row) {
            for (std::size_t column = 0; column < entries.size(); ++column) {
                const Entry& entry = entries[column];
                // A host for one toast. It owns the view and deletes it at the end of the pass.
                QWidget cell;
                cell.setPalette(palette);
                cell.resize(cellWidth, cellHeight);
                AlertToast toast =
                    make(modes[row], entry.type, entry.title, entry.subTitle, entry.dismiss);
                if (entry.styled)
                    toast.style = AlertToast::AlertStyle{
                        .backgroundColor = DynamicColor(NamedColors::systemWhite())};
                auto* view = new AlertToastView(toast, cellWidth, &backdrop, &cell);
                const QSize size = view->size();
                // Puts the toast where its mode belongs: the HUD at the top, the alert in the
                // middle, the banner at the bottom. An alert 175 high lands at (200 - 175) / 2 =
                // 12.
                const int y = modes[row] == Mode::hud()     ? 0
                              : modes[row] == Mode::alert() ? (cellHeight - size.height()) / 2
                                                            : cellHeight - size.height();
                view->move((cellWidth - size.width()) / 2, y);
                // Other icons make the cast return null and are left alone. A mark would be caught
                // at the start of its drawing, as no time passes here, so it is set to complete.
                if (auto* mark = qobject_cast<AnimatedMark*>(view->iconView()))
                    mark->setPercentage(1);
                const QPoint at(static_cast<int>(column) * cellWidth,
                                static_cast<int>(row) * cellHeight);
                // Goes down before the cell. The render below leaves out the cell's own
                // background, which would cover the stripes.
                painter.drawImage(at, background);
                // The view's position and size are both checked, so a toast too wide or too tall
                // for its cell is reported with its label.
                EXPECT_TRUE(cell.rect().contains(view->geometry()))
                    << entry.label << " does not fit a " << cellWidth << " wide host";
                cell.render(&painter, at, QRegion(), QWidget::DrawChildren);
                painter.setPen(palette.color(QPalette::WindowText));
                painter.drawText(QRect(at, QSize(cellWidth, cellHeight)).adjusted(4, 4, -4, -4),
                                 Qt::AlignLeft | Qt::AlignBottom, QString::fromUtf8(entry.label));
            }
        }
        // Ends painting before the sheet is handed on; the painter itself lives until the end of
        // the pass.
        painter.end();
        test::saveScreenshot(sheet,
                             QStringLiteral("toast-contact-sheet-") + QString::fromUtf8(scheme));
    }
}

}  // namespace
}  // namespace morlane
