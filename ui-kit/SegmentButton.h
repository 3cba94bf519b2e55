#pragma once

#include <QPushButton>

namespace morlane {

// A checkable button drawn as one segment of a joined control (or on its
// own, as a toggle): the checked one filled with the palette's highlight and
// its text in the highlighted-text colour, the others in the button colour
// with a thin outline, so which is on shows at a glance in light and dark.
class SegmentButton final : public QPushButton {
public:
    enum class Position { alone, first, middle, last };

    explicit SegmentButton(const QString& text, Position position = Position::alone,
                           QWidget* parent = nullptr);

    Position position() const { return position_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Position position_;
};

}  // namespace morlane
