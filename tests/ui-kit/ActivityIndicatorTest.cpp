/*
 * Checks the spinner's layout, motion and painting. Positions and sizes are asked for at given
 * points of a turn, with no timer involved, and the angles are compared with a timing curve worked
 * out separately here. The last two tests use real widgets: one follows showing and hiding, the
 * other reads pixels of the resting picture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cmath>

#include "ui-kit/NamedColors.h"
#include "ui-kit/toast/ActivityIndicator.h"

namespace morlane {
namespace {

// The cubic timing curve through (0,0), (x1,y1), (x2,y2), (1,1) at time t,
// worked out here by bisection on the curve's own formula.
double cubicTiming(double x1, double y1, double x2, double y2, double t) {
    // One coordinate of the curve. The end points are 0 and 1, so the first term drops out and the
    // last has the factor 1.
    const auto bezier = [](double a, double b, double u) {
        return 3 * a * u * (1 - u) * (1 - u) + 3 * b * u * u * (1 - u) + u * u * u;
    };
    double low = 0, high = 1;
    // Halving finds the u whose x is t. It needs x to grow with u, which holds for x1 and x2 from
    // 0 to 1.
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2;
        (bezier(x1, x2, middle) < t ? low : high) = middle;
    }
    return bezier(y1, y2, (low + high) / 2);
}

TEST(ActivityIndicator, GeometryInASquareAndAWideFrame) {
    // 100 × 100: dots of 20, their centres 40 above the middle.
    const QRectF square = ActivityIndicator::square(QRectF(0, 0, 100, 100));
    EXPECT_EQ(square, QRectF(0, 0, 100, 100));
    const QRectF dot = ActivityIndicator::dotRect(square.width());
    EXPECT_EQ(dot.size(), QSizeF(20, 20));
    EXPECT_EQ(dot.center(), QPointF(50, 10));
    // 100 × 50: a 50 × 50 square in the middle.
    const QRectF wide = ActivityIndicator::square(QRectF(0, 0, 100, 50));
    // The side is the shorter edge, 50, and the left edge (100 - 50) / 2 = 25.
    EXPECT_EQ(wide, QRectF(25, 0, 50, 50));
    EXPECT_EQ(ActivityIndicator::dotRect(wide.width()).size(), QSizeF(10, 10));
}

TEST(ActivityIndicator, DotsFollowTheirCurvesThroughATurn) {
    for (int i = 0; i < ActivityIndicator::dotCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(ActivityIndicator::dotAngle(i, 0, true), 0, 1e-6);
        EXPECT_NEAR(ActivityIndicator::dotAngle(i, 1, true), 360, 1e-6);
        for (double t : {0.1, 0.25, 0.5, 0.8}) {
            // Only y1 depends on the index: 0.15 for dot 0, 0.35 for dot 1. A larger y1 lifts the
            // start of the curve, hence the order checked below.
            const double expected = 360 * cubicTiming(0.5, 0.15 + i / 5.0, 0.25, 1, t);
            EXPECT_NEAR(ActivityIndicator::dotAngle(i, t, true), expected, 0.5) << t;
        }
        // Still: at the top, sized 1, 0.8, ... 0.2.
        EXPECT_EQ(ActivityIndicator::dotAngle(i, 0.5, false), 0);
        EXPECT_NEAR(ActivityIndicator::dotScale(i, 0.5, false), 1 - i / 5.0, 1e-9);
        // A turn ends with the sizes reversed: dot 0 is 1 at rest but 0.2 here.
        EXPECT_NEAR(ActivityIndicator::dotScale(i, 1, true), i / 5.0 + 0.2, 1e-9);
    }
    // The higher the index, the further ahead early in a turn.
    for (int i = 1; i < ActivityIndicator::dotCount; ++i)
        EXPECT_GT(ActivityIndicator::dotAngle(i, 0.3, true),
                  ActivityIndicator::dotAngle(i - 1, 0.3, true));
}

TEST(ActivityIndicator, TurnsOnlyWhileShown) {
    QWidget window;
    window.resize(100, 100);
    auto* spinner = new ActivityIndicator(false, &window);
    spinner->setGeometry(0, 0, 100, 100);
    // A child of a window not yet shown is not visible itself, so it must not run.
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isTurning());
    window.show();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isTurning());
    window.hide();
    EXPECT_FALSE(spinner->isTurning());
    window.show();
    EXPECT_TRUE(spinner->isTurning());
    // Deleting a child also takes it off its parent's list, so the window does not delete it
    // again.
    delete spinner;  // gone: nothing keeps running
}

TEST(ActivityIndicator, StillDotsAreDrawnInOrangeFromTheTop) {
    ActivityIndicator spinner(false);
    spinner.resize(100, 100);
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    // A clear start lets alpha 0 below mean that nothing was painted there.
    image.fill(Qt::transparent);
    spinner.render(&image);
    const QColor orange = NamedColors::orange().color();
    // Every dot sits at the top; the largest covers 20 across.
    EXPECT_EQ(image.pixelColor(50, 10).rgb(), orange.rgb());
    // The largest dot reaches from x = 40 to 60, so 41 lies just inside its left edge.
    EXPECT_EQ(image.pixelColor(41, 10).rgb(), orange.rgb());
    EXPECT_EQ(qAlpha(image.pixel(50, 50)), 0);
    EXPECT_EQ(qAlpha(image.pixel(50, 90)), 0);
}

}  // namespace
}  // namespace morlane
