#pragma once

#include <QObject>
#include <QTimer>

class QApplication;

namespace morlane {

// Text carets stop blinking after a while without input and stay drawn, as
// the desktop's own text fields do: a panel left open with the cursor in its
// input would otherwise repaint twice a second for as long as it stays up.
// Any key, click or wheel turns blinking back on. Watches the whole
// application; main thread only.
class CaretBlinkTimeout final : public QObject {
public:
    static constexpr int defaultTimeoutMs = 10000;

    explicit CaretBlinkTimeout(QApplication& application, int timeoutMs = defaultTimeoutMs);
    ~CaretBlinkTimeout() override;

    bool isResting() const { return savedFlashTime_ > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rest();
    void wake();

    QTimer idle_;
    // The blink period taken away while resting; 0 while blinking.
    int savedFlashTime_ = 0;
};

}  // namespace morlane
