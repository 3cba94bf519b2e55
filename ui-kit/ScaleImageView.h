#pragma once

#include <QImage>
#include <QWidget>

namespace morlane {

// An image that fills the view, scaled to cover it with its proportions kept
// (what overflows is cut off) and centred. Corner radius, border and
// background given through the style functions stay when the image changes.
class ScaleImageView : public QWidget {
public:
    explicit ScaleImageView(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    // A null image clears the view.
    void setImage(const QImage& image);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

}  // namespace morlane
