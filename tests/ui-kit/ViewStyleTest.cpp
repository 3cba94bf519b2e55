/*
 * Checks the looks that ViewStyle adds to plain widgets: rounded corners, background, border and
 * template images. Most tests set a look, render the widget and compare single pixels, while the
 * clip test compares the widget's mask with a shape drawn independently. Palette overrides show
 * that dynamic colours and template labels follow the desktop's scheme after they have been set.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>
#include <QWidget>

#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/ViewStyle.h"

namespace morlane {
namespace {

// A parent of a known colour with the styled view inside, so what the view
// does not cover shows through.
struct Stage {
    Stage() {
        parent.resize(120, 120);
        parent.setAutoFillBackground(true);
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 255));
        parent.setPalette(palette);
        view = new QWidget(&parent);
        // The view leaves a blue margin of 10 pixels on each side, so the parent's point (11, 11)
        // is the view's point (1, 1).
        view->setGeometry(10, 10, 100, 100);
        // A child covering the whole view: only the corner clip keeps it in.
        child = new QWidget(view);
        child->setGeometry(0, 0, 100, 100);
        // Without auto-fill a plain child widget paints no background, and the view behind it
        // would show instead of green.
        child->setAutoFillBackground(true);
        QPalette green = child->palette();
        green.setColor(QPalette::Window, QColor(0, 200, 0));
        child->setPalette(green);
    }
    QImage shot(const QString& name) {
        QImage image;
        test::saveScreenshot(parent, name, &image);
        return image;
    }
    QWidget parent;
    QWidget* view = nullptr;
    QWidget* child = nullptr;
};

TEST(ViewStyle, ACornerRadiusRoundsAndClipsTheViewAndItsChildren) {
    Stage stage;
    setCornerRadius(*stage.view, 16);
    EXPECT_EQ(cornerRadius(*stage.view), 16);
    // With radius 16 the corner's arc is centred on (16, 16) of the view. The pixel at (1, 1) lies
    // about 20.5 from there, outside the arc, so the parent's blue must show.
    QImage image = stage.shot(QStringLiteral("corner-radius-16"));
    // The very corner shows the parent; the middle and the edges' midpoints
    // the child.
    EXPECT_EQ(image.pixelColor(11, 11), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(60, 60), QColor(0, 200, 0));
    EXPECT_EQ(image.pixelColor(60, 10), QColor(0, 200, 0));
    EXPECT_EQ(image.pixelColor(10, 60), QColor(0, 200, 0));

    // Going back to zero has to remove the clip as well, or the corner would stay blue.
    setCornerRadius(*stage.view, 0);
    image = stage.shot(QStringLiteral("corner-radius-0"));
    EXPECT_EQ(image.pixelColor(11, 11), QColor(0, 200, 0)) << "no radius, no clipping";
}

// Every pixel an antialiased rounded rectangle of `size` touches, row by
// row over its whole height.
QRegion touchedPixels(QSize size, qreal radius) {
    // Drawing black on a transparent image turns alpha into coverage: any value above zero means
    // that the shape touches the pixel, so the partly covered pixels of the smooth edge count too.
    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
        painter.fillPath(path, Qt::black);
    }
    QRegion region;
    // Each row is split into runs of touched pixels, and each run is added as a rectangle one
    // pixel high. A transparent pixel only moves x on by one, so the scan always advances.
    for (int y = 0; y < size.height(); ++y) {
        int x = 0;
        while (x < size.width()) {
            const int start = x;
            while (x < size.width() && qAlpha(shape.pixel(x, y)) != 0) ++x;
            if (x > start)
                region += QRect(start, y, x - start, 1);
            else
                ++x;
        }
    }
    return region;
}

TEST(ViewStyle, TheClipOfARoundedViewIsItsShapeAtAnySize) {
    struct Case {
        int width, height;
        int radius;
    };
    // Heights of 18 to 20 leave just a few straight rows between two corners of radius 8. Others
    // have a radius above half a side, such as 30 in a 40 by 40 view or 8 in a view 3 wide.
    const Case cases[] = {
        {100, 100, 16}, {560, 57, 8}, {560, 18, 8}, {560, 19, 8}, {560, 20, 8},
        {560, 4000, 8}, {40, 40, 30}, {3, 900, 8},  {300, 7, 2},  {10, 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " r" << c.radius);
        QWidget view;
        view.resize(c.width, c.height);
        // Qt delays resize events for hidden widgets, so the view is shown first to make the later
        // resize reach it at once.
        view.show();
        setCornerRadius(view, c.radius);
        // The expected shape is built from view.size(), so it still fits if the platform gives the
        // window a size other than the one asked for.
        EXPECT_EQ(view.mask(), touchedPixels(view.size(), c.radius));
        // And again after a resize, as a growing reply's box is.
        view.resize(c.width, c.height + 33);
        EXPECT_EQ(view.mask(), touchedPixels(view.size(), c.radius));
    }
}

TEST(ViewStyle, BackgroundBelowTheContentAndBorderAboveIt) {
    QWidget view;
    view.resize(60, 60);
    auto* label = new QLabel(&view);  // paints nothing where it has no text
    label->setGeometry(0, 0, 60, 60);
    setBackColor(view, DynamicColor(QColor(250, 200, 0)));
    setBorderColor(view, DynamicColor(QColor(200, 0, 0)));
    setBorderWidth(view, 4);
    QImage image;
    test::saveScreenshot(view, QStringLiteral("border-and-background"), &image);
    // The border is 4 wide, so (1, 30) lies in its left band and (30, 58) in its bottom band,
    // while the centre shows the background through the empty label.
    EXPECT_EQ(image.pixelColor(1, 30), QColor(200, 0, 0));
    EXPECT_EQ(image.pixelColor(30, 58), QColor(200, 0, 0));
    EXPECT_EQ(image.pixelColor(30, 30), QColor(250, 200, 0));
    EXPECT_EQ(backColor(view), QColor(250, 200, 0));
    EXPECT_EQ(borderColor(view), QColor(200, 0, 0));
    EXPECT_EQ(borderWidth(view), 4);
}

TEST(ViewStyle, LooksNeverSetReadAsNothing) {
    QWidget plain;
    EXPECT_EQ(cornerRadius(plain), 0);
    EXPECT_EQ(borderWidth(plain), 0);
    // A transparent colour is a valid QColor with zero alpha and does not equal a
    // default-constructed, invalid one, so callers can paint with it directly.
    EXPECT_EQ(borderColor(plain), QColor(Qt::transparent));
    EXPECT_EQ(backColor(plain), QColor(Qt::transparent));
}

TEST(ViewStyle, ANamedBackgroundFollowsTheScheme) {
    QWidget view;
    view.resize(40, 40);
    // The colour is set once, before either palette is installed, so it has to be resolved when
    // the view is painted and not when it is set.
    setBackColor(view, NamedColors::systemWhite());
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        test::ScopedApplicationPalette palette(scheme == ColorScheme::dark ? test::darkPalette()
                                                                           : test::lightPalette());
        EXPECT_EQ(view.grab().toImage().pixelColor(20, 20),
                  NamedColors::systemWhite().color(scheme));
    }
}

TEST(ViewStyle, TemplateButtonsSwitchTheirImageAndBack) {
    QPushButton empty;
    // Without an icon the call has to leave the button as it was, so it does not count as a
    // template even after asking for one.
    setTemplate(empty, true);
    EXPECT_FALSE(isTemplate(empty)) << "no image, nothing to change";
    EXPECT_TRUE(empty.icon().isNull());

    QPushButton button;
    const QIcon shape = systemSymbol("plus");
    button.setIcon(shape);
    EXPECT_FALSE(isTemplate(button));
    setTemplate(button, true);
    EXPECT_TRUE(isTemplate(button));
    setTemplate(button, false);
    EXPECT_FALSE(isTemplate(button));
    // Equal cache keys mean that the button has its original icon back, not a new one that merely
    // looks the same.
    EXPECT_EQ(button.icon().cacheKey(), shape.cacheKey());

    // A new image is not a template until it is made one.
    setTemplate(button, true);
    // Replacing the icon from outside ends the template state, so that state must depend on the
    // icon now shown and not only on an earlier setTemplate call.
    button.setIcon(systemSymbol("checkmark"));
    EXPECT_FALSE(isTemplate(button));
}

TEST(ViewStyle, TemplateImageLabelsFollowThePalette) {
    QLabel label;
    setTemplate(label, true);
    EXPECT_FALSE(isTemplate(label));

    QPixmap square(16, 16);
    square.fill(Qt::black);
    label.setPixmap(square);
    // The light palette is fixed before the label becomes a template, so the first tint does not
    // depend on the desktop running the test.
    test::ScopedApplicationPalette light(test::lightPalette());
    setTemplate(label, true);
    ASSERT_TRUE(isTemplate(label));
    EXPECT_EQ(label.pixmap().toImage().pixelColor(8, 8),
              label.palette().color(QPalette::WindowText));
    {
        test::ScopedApplicationPalette dark(test::darkPalette());
        QApplication::processEvents();  // the desktop's change arrives as an event
        EXPECT_TRUE(isTemplate(label));
        // The label is not touched after the palette changes: its pixmap has to be tinted again in
        // response to the event alone.
        EXPECT_EQ(label.pixmap().toImage().pixelColor(8, 8),
                  test::darkPalette().color(QPalette::Active, QPalette::WindowText));
    }
    // Switching back must restore the black pixels of the original pixmap, so tinting may not lose
    // them, even after two different tints.
    setTemplate(label, false);
    EXPECT_FALSE(isTemplate(label));
    EXPECT_EQ(label.pixmap().toImage().pixelColor(8, 8), QColor(Qt::black));
}

}  // namespace
}  // namespace morlane
