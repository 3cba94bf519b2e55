#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>
#include <memory>

#include "tests/support/qt/DesktopTools.h"
#include "ui-kit/CaretBlinkTimeout.h"

namespace morlane {
namespace {

// Counts the paints of the text area, where the caret is drawn.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

using test::waitUntil;

class CaretBlinkTimeoutTest : public ::testing::Test {
protected:
    static constexpr int timeoutMs = 1200;

    void SetUp() override {
        original = QApplication::cursorFlashTime();
        ASSERT_GT(original, 0) << "the caret should blink to begin with";
        edit.resize(300, 120);
        edit.show();
        edit.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
        edit.setFocus();
        edit.viewport()->installEventFilter(&counter);
    }

    void TearDown() override { QApplication::setCursorFlashTime(original); }

    // Whether the text area is painted `count` times within `milliseconds`.
    [[nodiscard]] bool paintedWithin(int count, int milliseconds) {
        counter.paints = 0;
        return waitUntil([&] { return counter.paints >= count; }, milliseconds);
    }
    // Paints of the text area over `milliseconds` without input.
    int paintsOver(int milliseconds) {
        counter.paints = 0;
        QTest::qWait(milliseconds);
        return counter.paints;
    }

    int original = 0;
    QPlainTextEdit edit;
    PaintCounter counter;
};

TEST_F(CaretBlinkTimeoutTest, AnIdleCaretStopsBlinkingAndInputStartsItAgain) {
    auto timeout = std::make_unique<CaretBlinkTimeout>(*qApp, timeoutMs);
    EXPECT_TRUE(paintedWithin(1, timeoutMs - 200)) << "blinks while the input is fresh";

    ASSERT_TRUE(waitUntil([&] { return timeout->isResting(); }, 10 * timeoutMs));
    // The caret is drawn once more, steadily; from then on nothing is to be
    // painted, which only a stretch of time without paints shows.
    QTest::qWait(100);
    EXPECT_EQ(paintsOver(1500), 0) << "a resting caret repaints nothing";

    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_FALSE(timeout->isResting());
    EXPECT_EQ(QApplication::cursorFlashTime(), original);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("a")) << "the key still reaches the text";
    EXPECT_TRUE(paintedWithin(2, timeoutMs - 200)) << "typing, then blinking again";

    // Going away leaves the application's setting as it was.
    ASSERT_TRUE(waitUntil([&] { return timeout->isResting(); }, 10 * timeoutMs));
    timeout.reset();
    EXPECT_EQ(QApplication::cursorFlashTime(), original);
}

TEST_F(CaretBlinkTimeoutTest, ClicksAndWheelsCountAsInput) {
    CaretBlinkTimeout timeout(*qApp, timeoutMs);
    ASSERT_TRUE(waitUntil([&] { return timeout.isResting(); }, 10 * timeoutMs));
    QTest::mouseClick(edit.viewport(), Qt::LeftButton);
    EXPECT_FALSE(timeout.isResting());

    ASSERT_TRUE(waitUntil([&] { return timeout.isResting(); }, 10 * timeoutMs));
    QWheelEvent wheel(QPointF(10, 10), edit.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit.viewport(), &wheel);
    EXPECT_FALSE(timeout.isResting());
}

}  // namespace
}  // namespace morlane
