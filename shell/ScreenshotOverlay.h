#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>

namespace morlane {

// A full-screen window over one screen showing its frozen image, where the
// user drags the region to keep. Esc cancels.
class ScreenshotOverlay final : public QWidget {
    Q_OBJECT

public:
    // `picked` receives the chosen region in the image's pixels, or an
    // empty rectangle when cancelled.
    ScreenshotOverlay(QScreen* screen, QImage frozen, std::function<void(QRect)> picked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRect selection() const;
    void finish(QRect region);

    QImage frozen_;
    std::function<void(QRect)> picked_;
    QPoint from_;
    QPoint to_;
    bool dragging_ = false;
};

}  // namespace morlane
