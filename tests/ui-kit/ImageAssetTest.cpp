/*
 * Checks that the UI kit's pictures and symbols can be found, drawn, tinted and recoloured. The
 * lookup tests ask whether a name exists before they load it, since loading an unknown name ends
 * the program, as the death tests confirm. A loaded icon is rendered to a QImage, where its alpha
 * or colour is examined. The symbol list read from disk drives both the packing test and the
 * picture sheets saved at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {
namespace {

// The system names in the symbol list the build packed.
std::vector<std::string> listedSymbols() {
    std::ifstream list(MORLANE_UI_KIT_SYMBOL_LIST);
    std::vector<std::string> names;
    // Blank lines and lines that begin with # are skipped. Of the others the text before the first
    // space is kept, or the whole line if it has none, because find then returns npos. A list that
    // cannot be opened gives an empty vector, not an error.
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#') continue;
        names.push_back(line.substr(0, line.find(' ')));
    }
    return names;
}

// Share of pixels that are not fully transparent.
double coverage(const QImage& image) {
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) covered += qAlpha(image.pixel(x, y)) > 0;
    // An image without pixels gives 0.0 / 0, which is NaN and not greater than any threshold, so
    // the callers' EXPECT_GT fails for it too.
    return static_cast<double>(covered) / (image.width() * image.height());
}

TEST(ImageAsset, EveryPictureTheApplicationNamesIsThereAndDraws) {
    const char* names[] = {"icon_tag_placeholder", "icon-avatar-logo",
                           "onboarding_api key",   "onboarding_shortcut_keys",
                           "icon-menu-logo",       "icon-status-item",
                           "icon-chatgpt",         "app-icon"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(hasImageAsset(name));
        const QImage drawn = loadImageAsset(name).pixmap(QSize(64, 64)).toImage();
        ASSERT_FALSE(drawn.isNull());
        EXPECT_GT(coverage(drawn), 0.05);
    }
    // The name holds a blank, and only the blank finds it.
    EXPECT_FALSE(hasImageAsset("onboarding_api_key"));
    EXPECT_FALSE(hasImageAsset(""));
}

TEST(ImageAsset, EverySymbolOfTheListIsPackedWithTheIconSetsLicence) {
    const auto symbols = listedSymbols();
    // Without this bound an unreadable or emptied list would let the loop below pass with nothing
    // checked.
    ASSERT_GE(symbols.size(), 4u);
    for (const auto& name : symbols) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(hasSystemSymbol(name));
        const QImage drawn = systemSymbol(name).pixmap(QSize(32, 32)).toImage();
        EXPECT_GT(coverage(drawn), 0.03);
    }
    // The toasts' symbols, by the names the toast kinds use.
    for (const char* toast :
         {"bell.badge.fill", "exclamationmark.triangle.fill", "checkmark", "xmark"})
        EXPECT_TRUE(hasSystemSymbol(toast)) << toast;
    QFile licence(QStringLiteral(":/morlane/symbols/LICENSE"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(licence.readAll().contains("MIT License"));
}

TEST(ImageAssetDeathTest, AMissingPictureStopsTheProgramWithItsName) {
    // The threadsafe style starts the test binary afresh for each death check, so the child does
    // not depend on a fork of a process where Qt may have threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(loadImageAsset("onboarding_api_key"),
                 "Unable to load image asset named onboarding_api_key\\.");
    EXPECT_DEATH(systemSymbol("no.such.symbol"),
                 "Unable to load symbol image named no.such.symbol\\.");
}

TEST(ImageAsset, ATintedPictureKeepsItsShapeAndTakesTheColour) {
    QPixmap shape(20, 20);
    // A new pixmap has undefined contents, so the right half is clear only because of this fill.
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.fillRect(QRect(0, 0, 10, 20), QColor(10, 20, 30));  // left half only
    }
    const QImage tinted = tintedPixmap(shape, QColor(0xe0, 0x40, 0x10)).toImage();
    EXPECT_EQ(tinted.pixelColor(5, 10), QColor(0xe0, 0x40, 0x10));
    EXPECT_EQ(qAlpha(tinted.pixel(15, 10)), 0);
}

TEST(ImageAsset, ATemplateIconIsDrawnInTheTextColourOfTheScheme) {
    const QIcon icon = templateIcon(systemSymbol("checkmark"));
    EXPECT_TRUE(isTemplateIcon(icon));
    EXPECT_FALSE(isTemplateIcon(systemSymbol("checkmark")));
    EXPECT_FALSE(isTemplateIcon(QIcon()));

    // The darkest (or lightest) opaque pixel shows the ink.
    auto ink = [&](QIcon::Mode mode) {
        // Returns the first pixel of alpha 255, row by row from the top, as half-transparent edge
        // pixels may not give the exact colour. With no such pixel the result is an invalid
        // QColor, which equals no valid palette colour, so the comparison fails.
        const QImage image = icon.pixmap(QSize(48, 48), mode).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255) return image.pixelColor(x, y);
        return QColor();
    };
    {
        // The icon was made before either palette was set, so its colour has to be looked up when
        // it is drawn. The block ends the light palette's scope before the dark one begins.
        test::ScopedApplicationPalette light(test::lightPalette());
        EXPECT_EQ(ink(QIcon::Normal),
                  test::lightPalette().color(QPalette::Active, QPalette::ButtonText));
    }
    test::ScopedApplicationPalette dark(test::darkPalette());
    EXPECT_EQ(ink(QIcon::Normal),
              test::darkPalette().color(QPalette::Active, QPalette::ButtonText));
    EXPECT_EQ(ink(QIcon::Disabled),
              test::darkPalette().color(QPalette::Disabled, QPalette::ButtonText));
}

TEST(ImageAsset, PicturesAndSymbolsInBothSchemes) {
    for (bool darkScheme : {false, true}) {
        test::ScopedApplicationPalette palette(darkScheme ? test::darkPalette()
                                                          : test::lightPalette());
        // Seven pictures at 72 and 13 symbols at 40 make 1024 pixels. Starting from x = 8, the
        // symbols begin at 512 and the 13th is at 992; a 14th would be at 1032, off the sheet, so
        // a longer list needs a wider one.
        QImage sheet(7 * 72 + 13 * 40, 80, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QApplication::palette().color(QPalette::Window));
        QPainter painter(&sheet);
        int x = 8;
        for (const char* name :
             {"app-icon", "icon-chatgpt", "icon-avatar-logo", "icon_tag_placeholder",
              "icon-menu-logo", "onboarding_api key", "onboarding_shortcut_keys"}) {
            const QIcon icon = std::string(name) == "icon-menu-logo"
                                   ? templateIcon(loadImageAsset(name))
                                   : loadImageAsset(name);
            icon.paint(&painter, QRect(x, 8, 64, 64));
            x += 72;
        }
        for (const auto& symbol : listedSymbols()) {
            templateIcon(systemSymbol(symbol)).paint(&painter, QRect(x, 28, 24, 24));
            x += 40;
        }
        painter.end();
        test::saveScreenshot(
            sheet, darkScheme ? QStringLiteral("images-dark") : QStringLiteral("images-light"));
    }
}

}  // namespace
}  // namespace morlane
