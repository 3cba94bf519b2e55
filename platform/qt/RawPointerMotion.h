#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>

namespace morlane {

// Pointer motion anywhere on the X11 desktop, over every program's windows,
// through XInput 2 raw motion events on the root window: no polling timer,
// and nothing is asked of the X server while stopped. Raw events carry no
// position, so the pointer is read once per batch of events that arrived
// together, after the batch. Main thread. Without X11 (or without XInput 2)
// `start` returns false and nothing is ever reported.
class RawPointerMotion final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit RawPointerMotion(QObject* parent = nullptr);
    ~RawPointerMotion() override;

    bool start();
    void stop();
    bool isRunning() const { return running_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // Global position in device-independent pixels.
    void pointerMoved(QPoint position);

private:
    bool select(bool motion);
    void readPosition();

    int xinputOpcode_ = -1;
    bool running_ = false;
    bool readPending_ = false;
};

}  // namespace morlane
