/*
 * Tests the small reusable views by painting them and checking single pixels, and the layout
 * helpers by checking geometry. Most pixel checks go through shot, which saves a screenshot and
 * returns the same image. The image tests share the striped picture from bands, whose colours tell
 * which part of it is visible. Scheme tests hold a scoped application palette while they paint,
 * and the layout tests activate the layout by hand before reading a child's geometry.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/BoxView.h"
#include "ui-kit/HyperlinkTextField.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/PinToEdges.h"
#include "ui-kit/ScaleImageView.h"
#include "ui-kit/SystemContentView.h"
#include "ui-kit/ViewStyle.h"

namespace morlane {
namespace {

// The pixels tested are those of the saved picture, so a failure can be looked at in the file of
// that name.
QImage shot(QWidget& widget, const QString& name) {
    QImage image;
    test::saveScreenshot(widget, name, &image);
    return image;
}

TEST(SystemContentView, PaintsSystemWhiteAndFollowsTheDesktopBetweenSchemes) {
    SystemContentView view;
    view.resize(80, 50);
    {
        test::ScopedApplicationPalette light(test::lightPalette());
        EXPECT_EQ(shot(view, QStringLiteral("system-content-light")).pixelColor(40, 25),
                  NamedColors::systemWhite().color(ColorScheme::light));
        // The switch arrives as a palette change; the next paint has the
        // dark variant.
        test::ScopedApplicationPalette dark(test::darkPalette());
        // The same view is painted again without being recreated, so it must pick up the new
        // scheme itself. The dark palette's guard is destroyed before the light one's, undoing
        // them in reverse order.
        EXPECT_EQ(shot(view, QStringLiteral("system-content-dark")).pixelColor(40, 25),
                  NamedColors::systemWhite().color(ColorScheme::dark));
    }
}

TEST(SystemContentView, ItsColourCanBeAnotherAndItCanPaintNothing) {
    QWidget parent;
    parent.resize(80, 50);
    parent.setAutoFillBackground(true);
    QPalette blue = parent.palette();
    // A blue parent makes it visible whether the child painted: orange while it does, blue once it
    // does not.
    blue.setColor(QPalette::Window, QColor(0, 0, 255));
    parent.setPalette(blue);
    auto* view = new SystemContentView(&parent);
    view->resize(80, 50);
    view->setBackgroundColor(NamedColors::orange600());
    EXPECT_EQ(shot(parent, QStringLiteral("system-content-orange")).pixelColor(40, 25),
              NamedColors::orange600().color());
    view->setUsesDynamicBackgroundColor(false);
    // Grabbed anew, because the earlier image was taken while the view still painted its colour.
    EXPECT_EQ(parent.grab().toImage().pixelColor(40, 25), QColor(0, 0, 255));
}

// 400 × 100: a red left quarter, a green middle half, a blue right quarter.
QImage bands() {
    // The three bands cover the whole width, 100 + 200 + 100, so no pixel is left undefined.
    QImage image(400, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 100, 100, Qt::red);
    painter.fillRect(100, 0, 200, 100, Qt::green);
    painter.fillRect(300, 0, 100, 100, Qt::blue);
    return image;
}

// At scale 1 the view shows columns 150 to 249 of the picture, well inside the green band of 100
// to 299.
TEST(ScaleImageView, AWideImageFillsASquareByItsHeightCentred) {
    ScaleImageView view;
    view.resize(100, 100);
    view.setImage(bands());
    const QImage image = shot(view, QStringLiteral("scale-image-square"));
    // Scaled to the square's height, the image is 400 wide; its middle 100
    // (all green) shows.
    for (int x : {1, 50, 98}) EXPECT_EQ(image.pixelColor(x, 50), QColor(Qt::green)) << x;
}

// Filling takes the larger of 50 / 400 and 100 / 100, so the scale is 1 and columns 175 to 224
// show. Fitting the whole picture instead would make it 12.5 high and leave rows 2 and 97 without
// green.
TEST(ScaleImageView, ATallViewShowsTheImagesMiddleAtFullHeight) {
    ScaleImageView view;
    view.resize(50, 100);
    view.setImage(bands());
    const QImage image = shot(view, QStringLiteral("scale-image-tall"));
    EXPECT_EQ(image.pixelColor(25, 2), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(25, 97), QColor(Qt::green));
}

// The styling is set before the images, so it has to survive two image changes and the removal of
// the image.
TEST(ScaleImageView, RadiusBorderAndBackgroundStayWhenTheImageChanges) {
    QWidget parent;
    parent.resize(100, 100);
    parent.setAutoFillBackground(true);
    QPalette blue = parent.palette();
    blue.setColor(QPalette::Window, QColor(0, 0, 255));
    parent.setPalette(blue);
    auto* view = new ScaleImageView(&parent);
    view->setGeometry(0, 0, 100, 100);
    setCornerRadius(*view, 20);
    setBorderColor(*view, DynamicColor(QColor(250, 0, 200)));
    setBorderWidth(*view, 3);
    setBackColor(*view, DynamicColor(QColor(255, 255, 0)));
    view->setImage(bands());
    // Mirroring swaps red and blue but keeps the middle green, so the centre pixel has the same
    // expected colour.
    view->setImage(bands().mirrored(true, false));
    const QImage image = shot(parent, QStringLiteral("scale-image-styled"));
    EXPECT_EQ(cornerRadius(*view), 20);
    // With a radius of 20 the corner's centre is at (20, 20). This pixel is about 26 away from it,
    // so the blue parent shows.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(0, 0, 255)) << "corner cut off";
    // Row 1 lies within the border's 3 pixels, where the picture would otherwise be green.
    EXPECT_EQ(image.pixelColor(50, 1), QColor(250, 0, 200)) << "border on top";
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::green));
    // An empty image clears the view, so its yellow background appears instead of the last
    // picture.
    view->setImage(QImage());
    EXPECT_EQ(parent.grab().toImage().pixelColor(50, 50), QColor(255, 255, 0))
        << "background shows";
}

TEST(PinToEdges, TheChildCoversTheContainerInsideItsInsets) {
    struct Case {
        QMargins insets;
        QRect expected;
    };
    // QMargins lists left, top, right, bottom. The last case leaves 200 - 1 - 3 = 196 by 100 - 2 -
    // 4 = 94.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 200, 100}},
        {{10, 10, 10, 10}, {10, 10, 180, 80}},
        // Every inset moves its own edge inwards.
        {{1, 2, 3, 4}, {1, 2, 196, 94}},
    };
    for (const auto& c : cases) {
        QWidget container;
        auto* child = new QWidget(&container);
        QLayout* layout = pinToEdges(container, *child, c.insets);
        ASSERT_EQ(container.layout(), layout);
        container.resize(200, 100);
        container.show();
        // Applies the geometry at once, without waiting for the event loop.
        layout->activate();
        EXPECT_EQ(child->geometry(), c.expected);
        // And it keeps doing so as the container changes size.
        container.resize(300, 150);
        layout->activate();
        // The insets stay fixed, so the child grows by as much as the container: 196 × 94 becomes
        // 296 × 144.
        EXPECT_EQ(child->geometry().size(), c.expected.size() + QSize(100, 50));
    }
}

TEST(PinToEdges, LoadFromNibMakesTheContentTheViewsOwn) {
    QWidget owner;
    // Created without a parent; loadFromNib hands it to the owner, which then deletes it.
    auto* content = new QLabel(QStringLiteral("content"));
    EXPECT_EQ(loadFromNib(owner, content), content);
    EXPECT_EQ(content->parentWidget(), &owner);
    owner.resize(120, 40);
    owner.show();
    owner.layout()->activate();
    EXPECT_EQ(content->geometry(), QRect(0, 0, 120, 40));
    QWidget empty;
    // Null content is returned as it is, and the view gets no layout.
    EXPECT_EQ(loadFromNib(empty, nullptr), nullptr);
    EXPECT_EQ(empty.layout(), nullptr);
}

TEST(GenericViews, TheSmallViewsInBothSchemes) {
    for (bool darkScheme : {false, true}) {
        test::ScopedApplicationPalette palette(darkScheme ? test::darkPalette()
                                                          : test::lightPalette());
        SystemContentView page;
        page.resize(360, 150);
        auto* box = new BoxView(&page);
        box->setGeometry(16, 16, 160, 118);
        auto* link = new HyperlinkTextField(box);
        link->setText(QStringLiteral("platform.example/keys"));
        // Relative to the box, so on the page the link covers rows 28 to 47.
        link->setGeometry(12, 12, 140, 20);
        auto* image = new ScaleImageView(&page);
        image->setGeometry(192, 16, 150, 118);
        image->setImage(bands());
        setCornerRadius(*image, 12);
        setBorderColor(*image, NamedColors::systemBlack20());
        setBorderWidth(*image, 1);
        const QImage drawn = shot(page, darkScheme ? QStringLiteral("generic-views-dark")
                                                   : QStringLiteral("generic-views-light"));
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        // This point is in the page's margin, outside the box, which starts at 16.
        EXPECT_EQ(drawn.pixelColor(8, 8), NamedColors::systemWhite().color(
                                              darkScheme ? ColorScheme::dark : ColorScheme::light));
        // Inside the box and below the link, so the box's own fill is what is read.
        EXPECT_EQ(
            drawn.pixelColor(96, 100),
            NamedColors::whiteGray500().color(darkScheme ? ColorScheme::dark : ColorScheme::light));
    }
}

}  // namespace
}  // namespace morlane
