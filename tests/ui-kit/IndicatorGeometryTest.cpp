/*
 * Checks the indicator drawing code from plain geometry up to painted pixels. The first tests read
 * arcs, outlines and paint settings straight from IndicatorArc and makeLayer; the next build small
 * layer trees and ask evaluateScene where a point or an opacity ends up. The painter tests pass
 * such evaluated states to IndicatorPainter, render onto a white QImage and sample single pixels.
 * Scene coordinates have y up while image rows run down, so height y in a scene of height h is
 * looked up at row h − y.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tests/ui-kit/IndicatorTestSupport.h"
#include "ui-kit/indicator/IndicatorArc.h"
#include "ui-kit/indicator/IndicatorPainter.h"
#include "ui-kit/indicator/StrokeTrim.h"
#include "ui-kit/indicator/Transform3D.h"
#include "ui-kit/indicator/ZelActivityIndicatorShape.h"

namespace morlane {
namespace {

constexpr double kDegree = std::numbers::pi / 180;

// The sign of the sweep gives the direction, negative for clockwise. When end minus start points
// the wrong way, a full turn is added or taken off: −45 to −135 counter-clockwise is −90 + 360 =
// 270. Ends whole turns apart are cut to one circle, but equal ends give 0, not 360.
TEST(IndicatorArc, SweepsFollowTheDirectionAndTheAngleRule) {
    struct Case {
        const char* what;
        double start, end;
        bool clockwise;
        double sweep;
        double middleDegrees;  // where half the sweep lands
    };
    const Case cases[] = {
        {"semicircle: 120° through −90°", -30, -150, true, -120, -90},
        {"three-quarter ring: 270° with the gap round −90°", -45, -135, false, 270, 90},
        {"chase: the numbers 1.5π and 3π taken as degrees", 4.712389, 9.424778, true, -355.287611,
         4.712389 - 355.287611 / 2},
        {"circle", 0, 360, false, 360, 180},
        {"pacman's clockwise circle", 360, 0, true, -360, 180},
        {"orbit: once round clockwise from the top", 90, -270, true, -360, -90},
        {"ends two turns apart still make one circle", 0, 720, false, 360, 180},
        {"equal ends make no arc", 10, 10, false, 0, 10},
    };
    for (const Case& c : cases) {
        // The centre is off the origin with different x and y, so a forgotten centre or swapped
        // coordinates would show up in the middle point.
        const IndicatorArc arc{QPointF(5, 7), 3, c.start, c.end, c.clockwise};
        EXPECT_NEAR(arc.sweepDegrees(), c.sweep, 1e-9) << c.what;
        const QPointF middle = arc.pointAt(0.5);
        EXPECT_NEAR(middle.x(), 5 + 3 * std::cos(c.middleDegrees * kDegree), 1e-9) << c.what;
        EXPECT_NEAR(middle.y(), 7 + 3 * std::sin(c.middleDegrees * kDegree), 1e-9) << c.what;
    }
}

// Bounds of a figure's outline in its own y-up coordinates, within the
// error of drawing circles with cubic curves.
void expectBounds(const QPainterPath& path, QRectF expected, const char* what) {
    // boundingRect follows the curve itself, whereas controlPointRect would also take in the
    // control points outside it. With y up, QRectF's top() is the smaller y and so the figure's
    // lower edge, in both rectangles alike.
    const QRectF actual = path.boundingRect();
    EXPECT_NEAR(actual.left(), expected.left(), 0.05) << what;
    EXPECT_NEAR(actual.right(), expected.right(), 0.05) << what;
    EXPECT_NEAR(actual.top(), expected.top(), 0.05) << what;
    EXPECT_NEAR(actual.bottom(), expected.bottom(), 0.05) << what;
}

TEST(IndicatorShape, FiguresCoverTheirPartsOfTheBox) {
    // The radius is half the 40-wide box. An arc ending at ±45° from an axis reaches half ≈ 14.14
    // from the centre, and one ending 30° below the horizontal reaches c30 ≈ 17.32 sideways and 10
    // down. The semicircle's chord therefore lies at y = 20 − 10 = 10, which is its r / 2 height.
    const double r = 20, half = r * std::sqrt(0.5), c30 = r * std::cos(30 * kDegree);
    const QSizeF box(40, 40);
    struct Case {
        ZelActivityIndicatorShape shape;
        const char* what;
        QRectF bounds;  // (x, y, w, h) with y up
    };
    const Case cases[] = {
        {ZelActivityIndicatorShape::circle, "whole disc", {0, 0, 40, 40}},
        {ZelActivityIndicatorShape::semicircle,
         "segment below the centre",
         {r - c30, 0, 2 * c30, r / 2}},
        {ZelActivityIndicatorShape::ringThreeQuarter,
         "open at the bottom",
         {0, r - half, 40, r + half}},
        {ZelActivityIndicatorShape::ringTwoArcsVertical,
         "arcs at the bottom and top",
         {r - half, 0, 2 * half, 40}},
        {ZelActivityIndicatorShape::ringTwoArcsHorizontal,
         "arcs at the left and right only",
         {0, r - half, 40, 2 * half}},
        {ZelActivityIndicatorShape::triangle,
         "between a quarter and three quarters up",
         {0, 10, 40, 20}},
        {ZelActivityIndicatorShape::pacman, "a circle of half the radius", {10, 10, 20, 20}},
    };
    for (const Case& c : cases) {
        // Only the path is measured, so line width does not count. That is why pacman spans just
        // 10 to 30 here, although its thick stroke covers more when painted.
        expectBounds(makeLayer(c.shape, box, Qt::red).path, c.bounds, c.what);
    }
}

// A figure is either filled or stroked, and exactly one of the two colours is set. Pacman counts
// as stroked: in a box of 30 its outline has radius 7.5 and its line is 15 wide, so the stroke
// reaches from the centre out to 15 and looks like a full disc.
TEST(IndicatorShape, PaintAndLineFollowTheFigure) {
    struct Case {
        ZelActivityIndicatorShape shape;
        bool filled;
        double lineWidth;
    };
    const Case cases[] = {
        {ZelActivityIndicatorShape::circle, true, 0},
        {ZelActivityIndicatorShape::semicircle, true, 0},
        {ZelActivityIndicatorShape::ring, false, 2},
        {ZelActivityIndicatorShape::ringTwoArcsVertical, false, 2},
        {ZelActivityIndicatorShape::ringTwoArcsHorizontal, false, 2},
        {ZelActivityIndicatorShape::ringThreeQuarter, false, 2},
        {ZelActivityIndicatorShape::rectangle, true, 0},
        {ZelActivityIndicatorShape::triangle, true, 0},
        {ZelActivityIndicatorShape::line, true, 0},
        {ZelActivityIndicatorShape::pacman, false, 15},  // half the width of 30
    };
    for (const Case& c : cases) {
        const IndicatorLayer layer = makeLayer(c.shape, QSizeF(30, 30), Qt::blue);
        EXPECT_EQ(layer.frame, QRectF(0, 0, 30, 30));
        EXPECT_EQ(layer.fillColor.has_value(), c.filled) << int(c.shape);
        EXPECT_EQ(layer.strokeColor.has_value(), !c.filled) << int(c.shape);
        // The zeros in the filled rows are placeholders, since the line width is compared for
        // stroked figures alone.
        if (!c.filled) {
            EXPECT_EQ(layer.lineWidth, c.lineWidth) << int(c.shape);
        }
    }
}

// In a square box the two halves are equal and this difference cannot be seen; 40 × 20 pulls them
// apart. The arcs even leave the box, reaching from y = −10 to 30 in a height of 20.
TEST(IndicatorShape, TwoArcRingsInAWideBoxMoveByHalfTheHeightButBendByHalfTheWidth) {
    const IndicatorLayer vertical =
        makeLayer(ZelActivityIndicatorShape::ringTwoArcsVertical, QSizeF(40, 20), Qt::red);
    // The second arc's start point: x from w/2, y from h/2.
    bool found = false;
    for (int i = 0; i < vertical.path.elementCount(); ++i) {
        const QPainterPath::Element e = vertical.path.elementAt(i);
        // The first move-to opens the first arc, so it is skipped; the next one opens the second
        // arc, expected near (5.858, 17.071).
        if (i > 0 && e.isMoveTo()) {
            // The factors for x and y differ in the eighth decimal. Using the y factor here would
            // shift the expected x by 1.2e-6, more than the tolerance allows.
            EXPECT_NEAR(e.x, 20 - 0.70710683 * 20, 1e-6);
            EXPECT_NEAR(e.y, 10 + 0.70710677 * 10, 1e-6);
            found = true;
        }
    }
    // Without this check the test would pass unseen if the path held a single subpath and the loop
    // compared nothing.
    EXPECT_TRUE(found);
    // The arcs themselves have radius 20 about (20, 10).
    expectBounds(vertical.path, QRectF(20 - 20 * std::sqrt(0.5), -10, 40 * std::sqrt(0.5), 40),
                 "radius w/2");
}

TEST(LayerTransform, PartsActAsScaleThenTurnThenMoveAboutTheCentreInAnyOrder) {
    // A 20 × 10 layer centred on (10, 5); its right-middle point (20, 5) is
    // 10 right of the centre: ×2 → 20 right, turned a quarter → 20 up,
    // moved 10 right → (10, 20) from the centre: (20, 25).
    const std::vector<IndicatorAnimation> parts{
        IndicatorAnimation::basic(KeyPath::translation, QPointF(10, 0), QPointF(10, 0)),
        IndicatorAnimation::basic(KeyPath::rotationZ, std::numbers::pi / 2, std::numbers::pi / 2),
        IndicatorAnimation::basic(KeyPath::scale, 2.0, 2.0)};
    // Each track starts and ends on the same value, so the sampled moment does not matter and only
    // the order of the children varies. The result must stay at (20, 25) both ways.
    for (bool reversed : {false, true}) {
        std::vector<IndicatorAnimation> children = parts;
        if (reversed) std::reverse(children.begin(), children.end());
        IndicatorAnimation group = IndicatorAnimation::group(children);
        group.duration = 1;
        IndicatorLayer scene;
        scene.frame = QRectF(0, 0, 40, 40);
        IndicatorLayer layer;
        layer.frame = QRectF(0, 0, 20, 10);
        layer.attach(group);
        scene.addSublayer(layer);
        // Index 0 is the scene itself and index 1 its first sublayer. toScene takes a point from
        // the layer's own coordinates, with (0, 0) at its corner, not at its centre.
        const QPointF mapped = evaluateScene(scene, 0.5).at(1).toScene.map(QPointF(20, 5));
        EXPECT_NEAR(mapped.x(), 20, 1e-9) << reversed;
        EXPECT_NEAR(mapped.y(), 25, 1e-9) << reversed;
    }
}

TEST(LayerTransform, ASublayerTransformTurnsTheChildrenAboutTheContainersCentre) {
    IndicatorLayer scene;
    scene.frame = QRectF(0, 0, 100, 100);
    IndicatorLayer container;
    container.frame = QRectF(10, 10, 40, 40);
    // The turn belongs to the container's children, not to its own frame, so the container's place
    // at (10, 10) is added after the turn and is not turned itself.
    container.sublayerTransform.rotateRadians(std::numbers::pi / 2);
    IndicatorLayer child;
    child.frame = QRectF(30, 15, 10, 10);  // centred 15 right of the container's centre
    container.addSublayer(child);
    scene.addSublayer(container);
    const std::vector<LayerState> states = evaluateScene(scene, 0);
    // (35, 20) in the container turns to (20, 35), then the container sits at (10, 10).
    const QPointF centre = test::sceneCentre(states.at(2));
    EXPECT_NEAR(centre.x(), 30, 1e-9);
    EXPECT_NEAR(centre.y(), 45, 1e-9);
}

// States come parent first: scene, container, child. sceneOpacity is the product along that chain,
// 0.5 × 0.8 = 0.4, with the scene adding a factor of 1.
TEST(LayerTransform, OpacityMultipliesDownTheTree) {
    IndicatorLayer scene;
    scene.frame = QRectF(0, 0, 10, 10);
    IndicatorLayer container;
    container.opacity = 0.5;
    IndicatorLayer child;
    child.opacity = 0.8;
    container.addSublayer(child);
    scene.addSublayer(container);
    EXPECT_DOUBLE_EQ(evaluateScene(scene, 0).at(2).sceneOpacity, 0.4);
}

TEST(Transform3D, PerspectiveComesFromTheTurnAboutXActingOnThePlane) {
    const double a = std::numbers::pi / 3;
    // projected() reduces the spatial turn to a plane QTransform, whose map() divides by w. That
    // division makes the result uneven about the centre.
    const QTransform turn = perspectiveTurn(a, 0).projected();
    // Worked by hand from the row-vector product of the two turns: y shrinks
    // by cos a and w becomes 1 − 0.01·y·sin a.
    for (double y : {10.0, -10.0}) {
        // With a = 60°, y = 10 gives 5 / 0.9134 ≈ 5.474 and y = −10 gives −5 / 1.0866 ≈ −4.601.
        // Trying both signs catches a perspective that points the wrong way.
        const QPointF mapped = turn.map(QPointF(0, y));
        EXPECT_NEAR(mapped.x(), 0, 1e-12);
        EXPECT_NEAR(mapped.y(), y * std::cos(a) / (1 - 0.01 * y * std::sin(a)), 1e-12) << y;
    }
    // A turn about y alone foreshortens x without perspective on the plane.
    const QPointF side = perspectiveTurn(0, a).projected().map(QPointF(10, 4));
    EXPECT_NEAR(side.x(), 10 * std::cos(a), 1e-12);
    EXPECT_NEAR(side.y(), 4, 1e-12);
}

// Paints a scene into a white image of its size.
QImage painted(const IndicatorLayer& scene, double seconds) {
    QImage image(scene.frame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be filled before ink can be told from
    // background.
    image.fill(Qt::white);
    QPainter painter(&image);
    // A new IndicatorPainter serves each call, so nothing can carry over between images. The last
    // argument is the scene's height, needed to turn y up into rows down.
    IndicatorPainter().paint(painter, evaluateScene(scene, seconds), scene.frame.height());
    return image;
}

bool isInkAt(const QImage& image, int x, int y) {
    // Half grey is the limit, so a pixel that an antialiased edge covers slightly does not count
    // as ink. Row y counts from the top of the image.
    return qGray(image.pixel(x, y)) < 128;
}

TEST(IndicatorPainter, DrawsThroughOneFlipSoUpIsUpAndPositiveTurnsGoCounterClockwise) {
    IndicatorLayer scene;
    scene.frame = QRectF(0, 0, 60, 60);
    // A dot right of the centre, turned a quarter turn positive about the centre.
    IndicatorLayer arm;
    arm.frame = QRectF(0, 0, 60, 60);
    // The dot's centre (50, 30) lies 20 right of the layer's centre. A positive quarter turn takes
    // it to (30, 50) in the scene, which is image row 60 − 50 = 10.
    arm.path.addEllipse(QRectF(45, 25, 10, 10));
    arm.fillColor = Qt::black;
    arm.attach(
        IndicatorAnimation::basic(KeyPath::rotationZ, std::numbers::pi / 2, std::numbers::pi / 2));
    // A bar standing on y = 0.
    IndicatorLayer bar = makeLayer(ZelActivityIndicatorShape::rectangle, QSizeF(6, 10), Qt::black);
    // With y up, the frame's top-left corner is the one with the smallest y, so this puts the bar
    // on the bottom edge, covering rows 50 to 60 of the image.
    bar.frame.moveTopLeft(QPointF(0, 0));
    scene.addSublayer(arm);
    scene.addSublayer(bar);
    const QImage image = painted(scene, 0.1);
    EXPECT_TRUE(isInkAt(image, 30, 10)) << "the dot went from the right to the top";
    // Ink at row 50 would mean that the turn went clockwise or that the flip was missing; ink at
    // (50, 30) would mean no turn at all.
    EXPECT_FALSE(isInkAt(image, 30, 50));
    EXPECT_FALSE(isInkAt(image, 50, 30));
    EXPECT_TRUE(isInkAt(image, 3, 57)) << "the bar stands on the bottom edge";
    EXPECT_FALSE(isInkAt(image, 3, 2));
}

// The expected grey over white is 255 × (1 − alpha × opacity): 0.5 gives 127.5, and 128 / 255 ×
// 0.5 gives about 191. Applying an opacity of 0.5 twice would leave 63.75, far outside the
// tolerance.
TEST(IndicatorPainter, TranslucentFiguresBlendOnceWhereTheyBelong) {
    struct Case {
        const char* what;
        double pixelRatio;
        QPoint offset;  // of the painter, in logical pixels
        int colourAlpha;
        double opacity;
        double width;  // of the figure
        double expectedGrey;
    };
    const Case cases[] = {
        {"half opacity", 1, {0, 0}, 255, 0.5, 20, 127.5},
        {"moved painter", 1, {5, 7}, 255, 0.5, 20, 127.5},
        {"dense screen", 2, {3, 4}, 255, 0.25, 20, 191.25},
        {"translucent colour", 1, {0, 0}, 128, 1, 20, 127},
        {"both", 2, {0, 0}, 128, 0.5, 20, 191},
        {"wider than the scratch image", 1, {0, 0}, 255, 0.5, 2100, 127.5},
    };
    for (const Case& c : cases) {
        // The square keeps a margin of 10 on all four sides. Since it spans y = 10 to 30 of 40,
        // the flip leaves it on rows 10 to 30.
        const double sceneWidth = c.width + 20;
        IndicatorLayer scene;
        scene.frame = QRectF(0, 0, sceneWidth, 40);
        QColor colour(0, 0, 0, c.colourAlpha);
        IndicatorLayer square =
            makeLayer(ZelActivityIndicatorShape::rectangle, QSizeF(c.width, 20), colour);
        square.frame.moveTopLeft(QPointF(10, 10));
        square.opacity = c.opacity;
        scene.addSublayer(square);

        // The extra 10 logical pixels each way leave room for the painter's offset, at most 5
        // across and 7 down.
        const QSize logical(int(sceneWidth) + 10, 50);
        QImage image(logical * c.pixelRatio, QImage::Format_ARGB32_Premultiplied);
        // The ratio is set before a painter opens on the image, so that painting is in logical
        // pixels while pixel() below still counts device pixels.
        image.setDevicePixelRatio(c.pixelRatio);
        image.fill(Qt::white);
        {
            // The inner scope ends this painter before the pixels are read.
            QPainter painter(&image);
            painter.translate(c.offset);
            IndicatorPainter().paint(painter, evaluateScene(scene, 0), 40);
        }
        // Turns a scene position into a device pixel: on the dense screen, with offset (3, 4) and
        // ratio 2, (12, 12) is read at (30, 32).
        auto grey = [&](double x, double y) {
            return qGray(image.pixel(int((x + c.offset.x()) * c.pixelRatio),
                                     int((y + c.offset.y()) * c.pixelRatio)));
        };
        EXPECT_NEAR(grey(12, 12), c.expectedGrey, 1.5) << c.what << ": inside, near a corner";
        // Samples the far end as well. At width 2100 this is x = 2108, so a figure cut short or
        // joined from overlapping pieces would be noticed.
        EXPECT_NEAR(grey(10 + c.width - 2, 28), c.expectedGrey, 1.5) << c.what;
        // Outside the figure the white must be untouched, hence the exact comparison. The samples
        // keep 2 pixels away from the edge.
        EXPECT_EQ(grey(8, 12), 255) << c.what << ": left of it";
        EXPECT_EQ(grey(12, 32), 255) << c.what << ": below it";
        EXPECT_EQ(grey(10 + c.width + 2, 20), 255) << c.what << ": right of it";
    }
}

TEST(IndicatorPainter, APainterKeptAcrossFramesDrawsAChangedOutlineAfresh) {
    // A ring of diameter `side` centred in a 60 × 60 layer.
    auto ringPath = [](double side) {
        // makeLayer puts the figure at its box's corner, so the path is moved to the middle: side
        // 50 puts the ring's top at row 5, side 30 at row 15.
        QPainterPath path =
            makeLayer(ZelActivityIndicatorShape::ring, QSizeF(side, side), Qt::black).path;
        path.translate((60 - side) / 2, (60 - side) / 2);
        return path;
    };
    IndicatorLayer scene;
    scene.frame = QRectF(0, 0, 60, 60);
    IndicatorLayer ring = makeLayer(ZelActivityIndicatorShape::ring, QSizeF(60, 60), Qt::black);
    ring.path = ringPath(50);
    scene.addSublayer(ring);
    // One painter serves the three frames, unlike in painted(), because the test is about what a
    // painter might keep from the frame before.
    IndicatorPainter painter;
    auto frame = [&] {
        QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter target(&image);
        painter.paint(target, evaluateScene(scene, 0), 60);
        return image;
    };
    QImage image = frame();
    EXPECT_TRUE(isInkAt(image, 30, 5)) << "the ring's top";
    EXPECT_FALSE(isInkAt(image, 30, 15));

    // The same layer, in the same place in memory, now a smaller ring.
    scene.sublayers[0].path = ringPath(30);
    image = frame();
    EXPECT_FALSE(isInkAt(image, 30, 5));
    EXPECT_TRUE(isInkAt(image, 30, 15)) << "the smaller ring's top";

    // Only the width changes now, from 2 to 10, so comparing paths alone would not be enough to
    // notice it. The line then covers rows 10 to 20, which includes row 11.
    scene.sublayers[0].lineWidth = 10;
    image = frame();
    EXPECT_TRUE(isInkAt(image, 30, 11)) << "a wider line";
}

TEST(StrokeTrim, KeepsThePartBetweenTwoFractionsOfTheWholeLength) {
    // An L of two 10-long legs: a quarter to three quarters runs from the
    // middle of the first leg round the corner to the middle of the second.
    QPainterPath corner;
    corner.moveTo(0, 0);
    corner.lineTo(10, 0);
    corner.lineTo(10, 10);
    // The whole length is 20, so the fractions stand for 5 and 15 along it, and the part kept is
    // 10 long.
    const QPainterPath middle = trimmedStroke(corner, 0.25, 0.75);
    EXPECT_NEAR(middle.pointAtPercent(0).x(), 5, 1e-9);
    EXPECT_NEAR(middle.pointAtPercent(0).y(), 0, 1e-9);
    EXPECT_NEAR(middle.pointAtPercent(1).x(), 10, 1e-9);
    EXPECT_NEAR(middle.pointAtPercent(1).y(), 5, 1e-9);
    EXPECT_NEAR(middle.length(), 10, 1e-6);

    // A circle of radius 10 drawn clockwise from 0°: from 1/8 to 7/8 of it
    // runs from −45° round the left to 45°, leaving a quarter open on the right.
    QPainterPath circle;
    // The path starts at 360° and runs clockwise, so an eighth of it ends at −45° and the half-way
    // point is (−10, 0). The looser tolerance allows for circles made of cubic curves.
    IndicatorArc{QPointF(0, 0), 10, 360, 0, true}.appendTo(circle);
    const QPainterPath mouth = trimmedStroke(circle, 0.125, 0.875);
    const double r = 10 * std::sqrt(0.5);
    EXPECT_NEAR(mouth.pointAtPercent(0).x(), r, 0.01);
    EXPECT_NEAR(mouth.pointAtPercent(0).y(), -r, 0.01);
    EXPECT_NEAR(mouth.pointAtPercent(1).x(), r, 0.01);
    EXPECT_NEAR(mouth.pointAtPercent(1).y(), r, 0.01);
    EXPECT_NEAR(mouth.pointAtPercent(0.5).x(), -10, 0.01);
    EXPECT_NEAR(mouth.length(), 0.75 * circle.length(), 0.01);

    // Two subpaths stay apart, and an empty range leaves nothing.
    QPainterPath two;
    two.moveTo(0, 0);
    two.lineTo(10, 0);
    two.moveTo(0, 5);
    two.lineTo(10, 5);
    // The fractions count along both lines together: 5 to 15 of 20 keeps the second half of the
    // first line and the first half of the second. The jump between them adds no length.
    const QPainterPath both = trimmedStroke(two, 0.25, 0.75);
    EXPECT_EQ(both.toSubpathPolygons().size(), 2);
    EXPECT_NEAR(both.length(), 10, 1e-6);
    EXPECT_TRUE(trimmedStroke(two, 0.6, 0.6).isEmpty());
}

TEST(IndicatorPainter, TrimmedStrokesLeaveTheCutOffPartOfTheOutlineUnpainted) {
    IndicatorLayer scene;
    scene.frame = QRectF(0, 0, 60, 60);
    IndicatorLayer mouth = makeLayer(ZelActivityIndicatorShape::pacman, QSizeF(60, 60), Qt::black);
    scene.addSublayer(mouth);
    const QImage whole = painted(scene, 0);
    EXPECT_TRUE(isInkAt(whole, 52, 30)) << "untrimmed, a full disc";

    scene.sublayers[0].strokeStart = 0.125;
    // Pacman's stroke is half the box wide, so trimming the outline cuts a wedge out of the disc.
    // The four samples lie 22 from the centre, and only the one to the right falls within 45° of
    // 0°.
    scene.sublayers[0].strokeEnd = 0.875;
    const QImage open = painted(scene, 0);
    EXPECT_FALSE(isInkAt(open, 52, 30)) << "a mouth opens to the right";
    EXPECT_TRUE(isInkAt(open, 8, 30));
    EXPECT_TRUE(isInkAt(open, 30, 8));
    EXPECT_TRUE(isInkAt(open, 30, 52));
}

}  // namespace
}  // namespace morlane
