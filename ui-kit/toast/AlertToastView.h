#pragma once

#include <QImage>
#include <QWidget>

#include "ui-kit/toast/AlertToast.h"
#include "ui-kit/toast/AlertToastLayout.h"

namespace morlane {

class BlurView;

// Draws one toast in its layout: the card's background (its style's colour,
// or the blurred host behind it), the symbol, the texts and, for HUD and
// banner, a soft shadow. The check mark, cross and spinner are children that
// animate by themselves. The whole card is the tap target. Main thread.
class AlertToastView final : public QWidget {
    Q_OBJECT
public:
    // `backdrop`: the host's blurred pixels, for a style without a
    // background colour; kept by the caller for the view's life. Its
    // top-left corner is where the view's parent's is.
    AlertToastView(AlertToast toast, int offeredWidth, const BlurView* backdrop,
                   QWidget* parent = nullptr);

    const AlertToast& toast() const { return toast_; }
    const AlertToastLayout& toastLayout() const { return layout_; }
    // The check mark, cross or spinner, when the type has one.
    QWidget* iconView() const { return iconView_; }

    QSize sizeHint() const override { return layout_.size; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void makeIconView();
    void paintBackground(QPainter& painter, const QPainterPath& card);
    void paintIcon(QPainter& painter);
    void paintTexts(QPainter& painter);
    const QImage& shadow();

    AlertToast toast_;
    AlertToastLayout layout_;
    const BlurView* backdrop_;
    QWidget* iconView_ = nullptr;
    QImage shadow_;
};

}  // namespace morlane
