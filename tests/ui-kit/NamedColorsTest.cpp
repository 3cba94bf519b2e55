/*
 * Checks the named colours the views use, and how a light or dark scheme is chosen for them. An
 * asset gives a colour for an explicit scheme, or for the application's current one, which follows
 * the window colour of the application's palette. The tests cover the table's completeness, text
 * contrast, the lightness where the scheme switches, and the failure for an unknown name.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <set>

#include "tests/support/qt/Palettes.h"
#include "ui-kit/Contrast.h"
#include "ui-kit/NamedColors.h"

namespace morlane {
namespace {

TEST(NamedColors, EveryNameTheViewsUseHasBothValues) {
    const std::pair<const ColorAsset*, const char*> shared[] = {
        {&NamedColors::blue400(), "blue-400"},
        {&NamedColors::grayBrown(), "gray-brown"},
        {&NamedColors::orange600(), "orange-600"},
        {&NamedColors::systemBlack10(), "system-black-10"},
        {&NamedColors::systemBlack20(), "system-black-20"},
        {&NamedColors::systemBlack80(), "system-black-80"},
        {&NamedColors::systemBlack(), "system-black"},
        {&NamedColors::systemWhite30(), "system-white-30"},
        {&NamedColors::systemWhite(), "system-white"},
        {&NamedColors::whiteGray500(), "white-gray-500"},
        {&NamedColors::green(), "green"},
        {&NamedColors::orange(), "orange"},
        {&NamedColors::red(), "red"},
        {&NamedColors::blue(), "blue"},
    };
    // Collecting the names catches two accessors that return the same asset. The last check
    // compares the table's size with this list, so a colour added to the table needs a row here
    // too.
    std::set<std::string> distinct;
    for (const auto& [asset, name] : shared) {
        SCOPED_TRACE(name);
        EXPECT_EQ(asset->name(), name);
        distinct.insert(asset->name());
        EXPECT_TRUE(asset->color(ColorScheme::light).isValid());
        EXPECT_TRUE(asset->color(ColorScheme::dark).isValid());
        // A colour that looked the same on both would not follow the desktop.
        EXPECT_NE(asset->color(ColorScheme::light), asset->color(ColorScheme::dark));
    }
    EXPECT_EQ(distinct.size(), std::size(shared));
    EXPECT_EQ(NamedColors::table().size(), std::size(shared));
}

TEST(NamedColors, TextStaysReadableOnTheBackgroundInBothSchemes) {
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QColor text = NamedColors::systemBlack().color(scheme);
        const QColor background = NamedColors::systemWhite().color(scheme);
        EXPECT_GE(contrastRatio(text, background), 4.5)
            << (scheme == ColorScheme::dark ? "dark" : "light");
        // The tinted variants sit between, in the scheme's direction.
        EXPECT_LT(NamedColors::systemBlack10().color(scheme).alphaF(), 0.2);
        // The tolerance is wider than one step of an 8-bit alpha, 1/255 or about 0.004.
        EXPECT_NEAR(NamedColors::systemBlack80().color(scheme).alphaF(), 0.8, 0.01);
    }
    // The name describes the light look only: as the background colour it has to turn nearly black
    // in the dark scheme.
    EXPECT_LT(luminance(NamedColors::systemWhite().color(ColorScheme::dark)), 0.1);
    EXPECT_GT(luminance(NamedColors::systemWhite().color(ColorScheme::light)), 0.9);
}

TEST(NamedColors, TheSchemeFollowsThePalettesWindowLightness) {
    struct Case {
        QColor window;
        ColorScheme expected;
    };
    // The two middle greys are neighbouring 8-bit values, so they pin the switch between 127/255
    // and 128/255, with the upper one counted as light.
    const Case cases[] = {
        {QColor(0xff, 0xff, 0xff), ColorScheme::light},
        {QColor(0xef, 0xef, 0xef), ColorScheme::light},
        {QColor(0x80, 0x80, 0x80), ColorScheme::light},  // lightness 0.502
        {QColor(0x7f, 0x7f, 0x7f), ColorScheme::dark},   // lightness 0.498
        {QColor(0x35, 0x35, 0x38), ColorScheme::dark},
        {QColor(0x00, 0x00, 0x00), ColorScheme::dark},
    };
    for (const auto& c : cases) {
        QPalette palette;
        palette.setColor(QPalette::Window, c.window);
        EXPECT_EQ(colorSchemeOf(palette), c.expected) << c.window.name().toStdString();
    }
}

TEST(NamedColors, AReadWithoutSchemeGivesTheApplicationsCurrentOne) {
    const ColorAsset& white = NamedColors::systemWhite();
    {
        // The inner block ends the dark palette's lifetime before the light one is installed, so
        // the two overrides do not overlap.
        test::ScopedApplicationPalette dark(test::darkPalette());
        EXPECT_EQ(currentColorScheme(), ColorScheme::dark);
        EXPECT_EQ(white.color(), white.color(ColorScheme::dark));
    }
    test::ScopedApplicationPalette light(test::lightPalette());
    EXPECT_EQ(white.color(), white.color(ColorScheme::light));
}

TEST(NamedColorsDeathTest, AMissingColourStopsTheProgramWithItsName) {
    // In this style the child process runs the test binary afresh instead of continuing from a
    // fork, which matters when other threads may already be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The message is a regular expression matched against the child's error output, hence the
    // escaped full stop.
    EXPECT_DEATH(ColorAsset("no-such-colour").color(ColorScheme::light),
                 "Unable to load color asset named no-such-colour\\.");
}

}  // namespace
}  // namespace morlane
