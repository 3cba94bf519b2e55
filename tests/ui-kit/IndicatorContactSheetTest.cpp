/*
 * Paints the indicators into images that are saved as screenshots and checked by their pixels. For
 * each theme contactSheet goes through the types, has cellImage build, evaluate and paint a scene
 * at four moments of the cycle that cycleOf gives, and adds up the changed pixels for the test to
 * judge. The other tests paint one black figure on white with paintedAlone and probe chosen points
 * with isInk. Image coordinates grow downward, so the foot of a bar is at a large y.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <map>

#include "tests/support/qt/Screenshots.h"
#include "tests/ui-kit/IndicatorTestSupport.h"
#include "ui-kit/indicator/IndicatorPainter.h"

namespace morlane {
namespace {

using Type = ZelActivityIndicatorType;

// The length of one cycle of each type, for choosing moments to look at; for
// types whose layers run at several paces, a typical one.
double cycleOf(Type type) {
    // The lookup with at() throws for a type without an entry, so a new type in allIndicatorTypes
    // needs a line here before the sheet can be drawn.
    static const std::map<Type, double> cycles{
        {Type::blank, 1},
        {Type::ballPulse, 0.75},
        {Type::ballGridPulse, 1},
        {Type::ballClipRotate, 0.75},
        {Type::squareSpin, 3},
        {Type::ballClipRotatePulse, 1},
        {Type::ballClipRotateMultiple, 1},
        {Type::ballPulseRise, 1},
        {Type::ballRotate, 1},
        {Type::cubeTransition, 1.6},
        {Type::ballZigZag, 0.7},
        {Type::ballZigZagDeflect, 1.5},
        {Type::ballTrianglePath, 2},
        {Type::ballScale, 1},
        {Type::lineScale, 1},
        {Type::lineScaleParty, 1},
        {Type::ballScaleMultiple, 1},
        {Type::ballPulseSync, 0.6},
        {Type::ballBeat, 0.7},
        {Type::lineScalePulseOut, 1},
        {Type::lineScalePulseOutRapid, 0.9},
        {Type::ballScaleRipple, 1},
        {Type::ballScaleRippleMultiple, 1.25},
        {Type::ballSpinFadeLoader, 1},
        {Type::lineSpinFadeLoader, 1.2},
        {Type::triangleSkewSpin, 3},
        {Type::pacman, 1},
        {Type::ballGridBeat, 1},
        {Type::semiCircleSpin, 0.6},
        {Type::ballRotateChase, 1.5},
        {Type::orbit, 3.8},
        {Type::audioEqualizer, 4.3},
    };
    return cycles.at(type);
}

// The colours of one sheet, with the name that goes into its screenshot's name. The ink must
// differ from the background, or inkedPixels finds nothing to count.
struct Theme {
    const char* name;
    QColor page;
    QColor background;  // of each cell
    QColor ink;
    QColor label;
};

constexpr int kCell = 64;
constexpr int kSide = 48;
constexpr int kGap = 6;       // between cells
constexpr int kTitle = 20;    // the type's name above its cells
constexpr int kCaption = 16;  // the moment below each cell
constexpr int kColumns = 4;   // types side by side, each with four moments
// Four cells and three gaps take 274, and 28 more keep neighbouring types apart, which gives 302.
// The height is 20 + 64 + 16 + 12 = 112.
constexpr int kBlockWidth = 4 * kCell + 3 * kGap + 28;
constexpr int kBlockHeight = kTitle + kCell + kCaption + 12;

// One moment of one type in a cell of the theme's background.
QImage cellImage(Type type, double seconds, const Theme& theme) {
    QImage cell(kCell, kCell, QImage::Format_ARGB32_Premultiplied);
    cell.fill(theme.background);
    const IndicatorLayer scene =
        test::indicatorScene(type, QSizeF(kCell, kCell), QSizeF(kSide, kSide), theme.ink);
    QPainter painter(&cell);
    // The last argument matches the side of the container the scene was built for; paintedAlone
    // keeps the two equal in the same way.
    IndicatorPainter().paint(painter, evaluateScene(scene, seconds), kCell);
    return cell;
}

// Counts the pixels that differ at all from the background, so a faint antialiased edge counts as
// much as solid ink.
int inkedPixels(const QImage& cell, const QColor& background) {
    int count = 0;
    for (int y = 0; y < cell.height(); ++y) {
        for (int x = 0; x < cell.width(); ++x) count += cell.pixelColor(x, y) != background;
    }
    return count;
}

// Draws the sheet; `inked` receives, per type, the inked pixels of its four
// cells together.
QImage contactSheet(const Theme& theme, std::map<Type, int>& inked) {
    const auto& types = allIndicatorTypes();
    // Rounds up: 32 types give 35 / 4 = 8 rows, and 33 would give 9.
    const int rows = int(types.size() + kColumns - 1) / kColumns;
    QImage sheet(kColumns * kBlockWidth + 12, rows * kBlockHeight + 12,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(theme.page);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(theme.label);
    const char* phases[] = {"0", "1/4", "1/2", "3/4"};
    for (std::size_t i = 0; i < types.size(); ++i) {
        // Type 5, for example, is in column 1 of row 1, so its block starts at (20 + 302, 12 +
        // 112) = (322, 124).
        const QPoint block(20 + int(i % kColumns) * kBlockWidth,
                           12 + int(i / kColumns) * kBlockHeight);
        painter.drawText(QRect(block, QSize(kBlockWidth, kTitle)), Qt::AlignLeft | Qt::AlignTop,
                         caseName(types[i]));
        for (int phase = 0; phase < 4; ++phase) {
            // The cycle is a double, so nothing is truncated: for the orbit 3.8 * 1 / 4 is 0.95 s.
            const QImage cell = cellImage(types[i], cycleOf(types[i]) * phase / 4, theme);
            inked[types[i]] += inkedPixels(cell, theme.background);
            const QPoint at = block + QPoint(phase * (kCell + kGap), kTitle);
            painter.drawImage(at, cell);
            painter.drawText(QRect(at + QPoint(0, kCell), QSize(kCell, kCaption)),
                             Qt::AlignHCenter | Qt::AlignBottom,
                             QString::fromLatin1(phases[phase]));
        }
    }
    return sheet;
}

TEST(IndicatorContactSheet, EveryTypeAtFourMomentsOfItsCycleOnLightAndDark) {
    const Theme themes[] = {
        {"light", QColor(0xf6, 0xf5, 0xf4), QColor(0xff, 0xff, 0xff), QColor(0x35, 0x84, 0xe4),
         QColor(0x24, 0x1f, 0x31)},
        {"dark", QColor(0x1e, 0x1e, 0x1e), QColor(0x30, 0x30, 0x30), QColor(0xff, 0xff, 0xff),
         QColor(0xde, 0xdd, 0xda)},
    };
    for (const Theme& theme : themes) {
        std::map<Type, int> inked;
        const QImage sheet = contactSheet(theme, inked);
        test::saveScreenshot(
            sheet,
            QStringLiteral("indicator-contact-sheet-%1").arg(QString::fromLatin1(theme.name)));
        for (Type type : allIndicatorTypes()) {
            if (type == Type::blank) {
                EXPECT_EQ(inked[type], 0) << theme.name;
            } else {
                // The sum covers four cells of 4096 pixels each, so a figure may vanish at one
                // moment and still pass.
                EXPECT_GT(inked[type], 100) << caseName(type).toStdString() << " on " << theme.name;
            }
        }
    }
}

// The indicator fills the image without a margin, so sizes in the scene are sizes in pixels and
// the tests can compute their probe points directly.
QImage paintedAlone(Type type, double seconds, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    const IndicatorLayer scene =
        test::indicatorScene(type, QSizeF(side, side), QSizeF(side, side), Qt::black);
    IndicatorPainter().paint(painter, evaluateScene(scene, seconds), side);
    return image;
}

bool isInk(const QImage& image, int x, int y) {
    // Black over white at coverage a has grey 255 * (1 - a), so a pixel counts as ink from about
    // 61 % coverage; fainter edges do not.
    return qGray(image.pixel(x, y)) < 100;
}

TEST(IndicatorContactSheet, EqualizerBarsStandOnTheBottomEdge) {
    // Bar 0 at its second level, 0.7 of 96: from the bottom up to y = 29.
    const QImage image = paintedAlone(Type::audioEqualizer, 4.3 / 11, 96);
    test::saveScreenshot(image, QStringLiteral("indicator-audio-equalizer-grounded"));
    // Seven bar widths of 96 / 9 leave 21.33, cut to 21 and halved to 10; adding 5 gives x = 15,
    // inside bar 0, which spans about 10.7 to 21.3.
    const int x = int(96 - 7 * 96.0 / 9) / 2 + 5;
    EXPECT_TRUE(isInk(image, x, 94));
    EXPECT_TRUE(isInk(image, x, 32));
    EXPECT_FALSE(isInk(image, x, 25));
}

TEST(IndicatorContactSheet, TheSatelliteIsAQuarterRoundAtAQuarterOfItsCycle) {
    const QImage start = paintedAlone(Type::orbit, 0, 96);
    const QImage quarter = paintedAlone(Type::orbit, 0.95, 96);
    test::saveScreenshot(quarter, QStringLiteral("indicator-orbit-quarter"));
    // Satellite of side 8.7 on a path of radius 43.6 round (48, 48).
    EXPECT_TRUE(isInk(start, 48, 4)) << "starts at the top";
    EXPECT_FALSE(isInk(start, 91, 48));
    EXPECT_TRUE(isInk(quarter, 91, 48)) << "clockwise: on the right";
    EXPECT_FALSE(isInk(quarter, 48, 4));
    // The probes lie at 48 - 43.6 and 48 + 43.6, cut to 4 and 91. A counterclockwise turn would
    // put the satellite here, on the left.
    EXPECT_FALSE(isInk(quarter, 4, 48));
    EXPECT_FALSE(isInk(quarter, 48, 91));
}

TEST(IndicatorContactSheet, PacmanFacesTheDotItEats) {
    const QImage image = paintedAlone(Type::pacman, 0, 96);
    test::saveScreenshot(image, QStringLiteral("indicator-pacman-start"));
    // The mouth (64 wide, centred at x = 32) opens to the right, toward the dot.
    EXPECT_TRUE(isInk(image, 10, 48));
    EXPECT_FALSE(isInk(image, 58, 48)) << "inside the open mouth";
    // The dot's side is a fifth of 96, or 19.2, so it spans x from 76.8 to 96 and 86 is near its
    // middle.
    EXPECT_TRUE(isInk(image, 86, 48)) << "the dot at the right edge";
}

}  // namespace
}  // namespace morlane
