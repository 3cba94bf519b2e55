/*
 * Drives the indicator view through its public calls and checks its visibility, its layer scene,
 * its ticker and the pixels it paints. Settings are stored on the view, startAnimating builds the
 * scene from them and shows the view, and stopAnimating empties the scene and hides it. The ticker
 * follows both that running state and whether the window is on screen. Most tests parent the view
 * to a window on the stack, which then owns and deletes it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QVariantAnimation>
#include <QWidget>

#include "tests/support/qt/Screenshots.h"
#include "ui-kit/indicator/ZelActivityIndicatorView.h"

namespace morlane {
namespace {

using Type = ZelActivityIndicatorType;

// Looks the ticker up as a child object, since the test reaches it through no accessor. A view
// without one also reads as Stopped, so only a Running result proves that a ticker exists.
QAbstractAnimation::State tickerState(const ZelActivityIndicatorView& view) {
    const auto* ticker = view.findChild<QVariantAnimation*>();
    return ticker ? ticker->state() : QAbstractAnimation::Stopped;
}

TEST(ZelActivityIndicatorView, AFormBuiltViewStartsHiddenWithTheSharedDefaults) {
    QWidget window;
    auto* view = new ZelActivityIndicatorView(&window);
    // Showing a window also shows children that were not explicitly hidden, so isHidden() below
    // holds only if the view hid itself.
    window.show();
    EXPECT_TRUE(view->isHidden());
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->typeName(), QStringLiteral("blank"));
    EXPECT_EQ(view->color(), QColor(Qt::white));
    EXPECT_EQ(view->padding(), 0);
    view->startAnimating();
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->isAnimating());
    EXPECT_TRUE(view->scene().sublayers.empty()) << "blank plays nothing";
}

TEST(ZelActivityIndicatorView, TheFrameInitialiserTakesWhatItIsGivenAndDefaultsTheRest) {
    // The nullopt leaves the colour to its default, while 5.0 is the padding.
    ZelActivityIndicatorView view(QRect(3, 4, 40, 30), Type::orbit, std::nullopt, 5.0);
    EXPECT_EQ(view.geometry(), QRect(3, 4, 40, 30));
    EXPECT_EQ(view.type(), Type::orbit);
    EXPECT_EQ(view.color(), QColor(Qt::white));
    EXPECT_EQ(view.padding(), 5);
    EXPECT_TRUE(view.isHidden());
    EXPECT_EQ(view.sizeHint(), QSize(40, 30));
}

TEST(ZelActivityIndicatorView, ThePaddingComesOffOnceAndTheSizesCountAsMagnitudes) {
    struct Case {
        QSize frame;
        double padding;
        double side;
    };
    // The side is the shorter edge less the padding, taken once rather than per edge, and then its
    // magnitude: 60 - 10 = 50, 20 - 30 = -10 which counts as 10, and 48 - 0 = 48.
    const Case cases[] = {{{100, 60}, 10, 50}, {{20, 40}, 30, 10}, {{48, 48}, 0, 48}};
    for (const Case& c : cases) {
        QWidget window;
        auto* view = new ZelActivityIndicatorView(QRect(QPoint(0, 0), c.frame), Type::ballScale,
                                                  Qt::red, c.padding, &window);
        view->startAnimating();
        EXPECT_EQ(view->animationSide(), c.side);
        // The square is centred in the whole view, padding or not.
        const IndicatorLayer& ball = view->scene().sublayers.at(0);
        // For the 100 by 60 frame with side 50 this gives an origin of (25, 5).
        EXPECT_EQ(ball.frame, QRectF((c.frame.width() - c.side) / 2,
                                     (c.frame.height() - c.side) / 2, c.side, c.side));
    }
}

TEST(ZelActivityIndicatorView, TypeNamesMatchWholeNamesIgnoringLetterCase) {
    struct Case {
        const char* name;
        Type expected;
    };
    const Case cases[] = {
        {"BALLPULSE", Type::ballPulse}, {"ballpulse", Type::ballPulse},
        {"ballPuls", Type::orbit},      {"", Type::orbit},
        {"ballPulseX", Type::orbit},    {"AudioEqualizer", Type::audioEqualizer},
        {" ballPulse", Type::orbit},
    };
    for (const Case& c : cases) {
        ZelActivityIndicatorView view;
        // Starting from orbit rather than the default blank shows that an unknown name leaves the
        // type alone instead of resetting it.
        view.setType(Type::orbit);
        view.setTypeName(QString::fromUtf8(c.name));
        EXPECT_EQ(view.type(), c.expected) << c.name;
    }
    ZelActivityIndicatorView view;
    view.setTypeName(QStringLiteral("BALLCLIPROTATEPULSE"));
    // The getter gives the table's spelling, not the letter case that was passed in.
    EXPECT_EQ(view.typeName(), QStringLiteral("ballClipRotatePulse"));
    // setProperty returns true only for a property declared on the class; an undeclared name would
    // just be stored as a dynamic property and return false.
    EXPECT_TRUE(view.setProperty("typeName", QStringLiteral("pacman")));
    EXPECT_EQ(view.type(), Type::pacman) << "settable by name from a form";
}

TEST(ZelActivityIndicatorView, StartingAgainReplacesTheLayersAndStoppingDropsThem) {
    QWidget window;
    auto* view = new ZelActivityIndicatorView(QRect(0, 0, 48, 48), Type::lineScale, Qt::red,
                                              std::nullopt, &window);
    window.show();
    view->stopAnimating();
    EXPECT_TRUE(view->isHidden()) << "stopping a view that never ran only hides it";
    view->startAnimating();
    view->startAnimating();
    // One lineScale scene has five layers, so a second start that appended instead of replacing
    // would give ten.
    EXPECT_EQ(view->scene().sublayers.size(), 5u);
    view->stopAnimating();
    EXPECT_TRUE(view->isHidden());
    EXPECT_FALSE(view->isAnimating());
    EXPECT_TRUE(view->scene().sublayers.empty());
}

TEST(ZelActivityIndicatorView, ANewColourTypeOrPaddingShowsAfterTheNextStart) {
    QWidget window;
    auto* view = new ZelActivityIndicatorView(QRect(0, 0, 48, 48), Type::ballPulse, Qt::red,
                                              std::nullopt, &window);
    view->startAnimating();
    view->setColor(Qt::blue);
    view->setType(Type::lineScale);
    view->setPadding(8);
    // The scene still dates from the first start: red, with the three layers of ballPulse. The
    // setters above do not touch it.
    EXPECT_EQ(view->scene().sublayers.at(0).fillColor, QColor(Qt::red));
    EXPECT_EQ(view->scene().sublayers.size(), 3u);
    view->startAnimating();
    EXPECT_EQ(view->scene().sublayers.at(0).fillColor, QColor(Qt::blue));
    EXPECT_EQ(view->scene().sublayers.size(), 5u);
    // 48 less the new padding of 8.
    EXPECT_EQ(view->animationSide(), 40);
}

TEST(ZelActivityIndicatorView, TicksOnlyWhileRunningAndOnScreen) {
    QWidget window;
    auto* view = new ZelActivityIndicatorView(QRect(0, 0, 48, 48), Type::orbit, Qt::red,
                                              std::nullopt, &window);
    EXPECT_EQ(tickerState(*view), QAbstractAnimation::Stopped);
    view->startAnimating();
    EXPECT_EQ(tickerState(*view), QAbstractAnimation::Stopped) << "its window is not shown";
    window.show();
    EXPECT_EQ(tickerState(*view), QAbstractAnimation::Running);
    window.hide();
    EXPECT_EQ(tickerState(*view), QAbstractAnimation::Stopped) << "hidden with its window";
    window.show();
    EXPECT_EQ(tickerState(*view), QAbstractAnimation::Running);
    view->stopAnimating();
    EXPECT_EQ(tickerState(*view), QAbstractAnimation::Stopped);
    // stopAnimating hid the view itself, so showing the window again does not bring it back or
    // restart its ticker.
    window.hide();
    window.show();
    EXPECT_EQ(tickerState(*view), QAbstractAnimation::Stopped) << "a stopped view stays still";
}

// Counts the paint events a widget receives.
class IndicatorPaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false lets the event go on to the widget, so counting does not stop the
        // painting.
        return false;
    }
};

TEST(ZelActivityIndicatorView, ARunningViewRepaintsByItselfInItsColour) {
    QWidget window;
    // The window paints a known white behind the view, which the colour checks below rely on.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.resize(96, 96);
    auto* view = new ZelActivityIndicatorView(QRect(0, 0, 96, 96), Type::ballGridBeat,
                                              QColor(200, 0, 0), std::nullopt, &window);
    IndicatorPaintCounter counter;
    view->installEventFilter(&counter);
    window.show();
    view->startAnimating();
    // Nothing here asks for a repaint, so the paints have to come from the running ticker while
    // qWaitFor turns the event loop. It gives up after five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints >= 5; }, 5000));

    QImage image;
    test::saveScreenshot(window, QStringLiteral("indicator-view-ball-grid-beat"), &image);
    // Grid balls 32 wide, 100% to 70% opaque: red over white; the gaps white.
    for (int cell : {0, 1, 2}) {
        // Samples (16, 16), (50, 50) and (84, 84), one point in each ball on the diagonal.
        const QColor ball = image.pixelColor(16 + cell * 34, 16 + cell * 34);
        // At full opacity red is 200 and green 0; at 70% over white red is about 217 and green
        // about 77. The bounds 195 and 80 hold at both ends, so the moment of the screenshot does
        // not matter.
        EXPECT_GE(ball.red(), 195) << cell;
        EXPECT_LE(ball.green(), 80) << cell;
    }
    EXPECT_EQ(image.pixelColor(31, 48), QColor(Qt::white));
}

TEST(ZelActivityIndicatorView, ASquareWithNoSideDrawsNothing) {
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.resize(20, 20);
    for (Type type : allIndicatorTypes()) {
        auto* view =
            new ZelActivityIndicatorView(QRect(0, 0, 20, 20), type, Qt::black, 20.0, &window);
        window.show();
        view->startAnimating();
        EXPECT_EQ(view->animationSide(), 0);
        // grab() renders the window and its children at once, without waiting for a paint event.
        const QImage image = window.grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Fatal, so a type that draws something reports one pixel rather than up to 400;
                // the window then deletes the view.
                ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white))
                    << caseName(type).toStdString();
            }
        }
        // Removes this view from the window, so the next type is grabbed alone.
        delete view;
    }
}

}  // namespace
}  // namespace morlane
