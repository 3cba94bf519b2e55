#include "ui-kit/CaretBlinkTimeout.h"

#include <QApplication>
#include <QEvent>

namespace morlane {

namespace {

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
            return true;
        default:
            return false;
    }
}

}  // namespace

CaretBlinkTimeout::CaretBlinkTimeout(QApplication& application, int timeoutMs) {
    idle_.setSingleShot(true);
    idle_.setInterval(timeoutMs);
    connect(&idle_, &QTimer::timeout, this, [this] { rest(); });
    application.installEventFilter(this);
    idle_.start();
}

CaretBlinkTimeout::~CaretBlinkTimeout() {
    // The setting is the application's: leave it as it was found.
    wake();
}

bool CaretBlinkTimeout::eventFilter(QObject* watched, QEvent* event) {
    // One event reaches the filter once for every object it passes through;
    // only the first (a window) needs to count, but restarting a timer is
    // cheap enough to do each time.
    if (isUserInput(event->type())) {
        wake();
        idle_.start();
    }
    return QObject::eventFilter(watched, event);
}

// A zero period draws the caret steadily; text controls follow the change
// at once.
void CaretBlinkTimeout::rest() {
    const int period = QApplication::cursorFlashTime();
    if (period <= 0) return;
    savedFlashTime_ = period;
    QApplication::setCursorFlashTime(0);
}

void CaretBlinkTimeout::wake() {
    if (savedFlashTime_ <= 0) return;
    QApplication::setCursorFlashTime(savedFlashTime_);
    savedFlashTime_ = 0;
}

}  // namespace morlane
