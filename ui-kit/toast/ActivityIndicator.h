#pragma once

#include <QRectF>
#include <QWidget>

class QVariantAnimation;

namespace morlane {

// The small spinner of waiting toasts: five orange dots circling the centre,
// each on its own timing curve, so they spread out along the circle during a
// turn and gather again at its end. Square in whatever it is given; it turns
// while shown and stops when hidden or gone. Main thread.
class ActivityIndicator final : public QWidget {
    Q_OBJECT
public:
    static constexpr int dotCount = 5;
    static constexpr int turnMilliseconds = 1500;

    explicit ActivityIndicator(bool isAnimating = false, QWidget* parent = nullptr);
    ~ActivityIndicator() override;

    bool isAnimating() const { return isAnimating_; }
    // Where the spinner is in its turn, 0 to 1.
    qreal phase() const { return phase_; }
    // Whether its clock is running (it runs only while shown).
    bool isTurning() const;

    // The square the spinner draws in, centred in `bounds`.
    static QRectF square(const QRectF& bounds);
    // A dot before it is scaled and turned (all start at the top), in a
    // square of `side` whose top-left corner is the origin.
    static QRectF dotRect(qreal side);
    // How far dot `index` has come through a turn at `phase`, 0 to 1.
    static qreal dotProgress(int index, qreal phase);
    // Its angle in degrees (clockwise from the top) and its scale.
    static qreal dotAngle(int index, qreal phase, bool animating);
    static qreal dotScale(int index, qreal phase, bool animating);

    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool isAnimating_;
    qreal phase_ = 0;
    QVariantAnimation* turn_;
};

}  // namespace morlane
