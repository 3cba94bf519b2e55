/*
 * Draws a checkable button as one piece of a joined control. The position given at construction
 * decides which ends are rounded, and one path built from it serves the fill and the outline, with
 * a smaller one for the focus ring. Colours and the checked state are read from the widget at each
 * paint, so nothing drawn is cached. The size hint and the painting share the choice of a bold
 * font for the checked text.
 */
#include "ui-kit/SegmentButton.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace morlane {

namespace {

constexpr qreal kRadius = 6;
constexpr int kPadding = 14;
constexpr int kHeight = 26;

// A path with rounded corners only on the sides that end the control.
QPainterPath segmentPath(const QRectF& r, bool roundLeft, bool roundRight) {
    QPainterPath path;
    const qreal d = 2 * kRadius;
    path.moveTo(r.left() + (roundLeft ? kRadius : 0), r.top());
    if (roundRight) {
        path.lineTo(r.right() - kRadius, r.top());
        // Qt counts angles anticlockwise from three o'clock, so starting at 90 and sweeping -90
        // runs clockwise from the top of the corner to its right side. The other corners go on in
        // the same direction.
        path.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
        path.lineTo(r.right(), r.bottom() - kRadius);
        path.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 0, -90);
    } else {
        path.lineTo(r.right(), r.top());
        path.lineTo(r.right(), r.bottom());
    }
    if (roundLeft) {
        path.lineTo(r.left() + kRadius, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - d, d, d), 270, -90);
        path.lineTo(r.left(), r.top() + kRadius);
        path.arcTo(QRectF(r.left(), r.top(), d, d), 180, -90);
    } else {
        path.lineTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top());
    }
    path.closeSubpath();
    return path;
}

QColor withAlphaF(QColor colour, qreal alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

}  // namespace

SegmentButton::SegmentButton(const QString& text, Position position, QWidget* parent)
    : QPushButton(text, parent), position_(position) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

// Measured bold, as the checked segment draws it, so checking never clips.
QSize SegmentButton::sizeHint() const {
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Bold text 40 wide asks for 40 + 28 = 68. A font 20 high gives a height of 28, while one 15
    // high is raised to 26.
    return {metrics.horizontalAdvance(text()) + 2 * kPadding,
            std::max(kHeight, metrics.height() + 8)};
}

void SegmentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QPalette& colours = palette();
    const bool roundLeft = position_ == Position::alone || position_ == Position::first;
    const bool roundRight = position_ == Position::alone || position_ == Position::last;
    // Half a pixel in on each side puts the one-wide outline on whole pixels; on the bare edge,
    // half of it would fall outside the widget and be cut.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = segmentPath(area, roundLeft, roundRight);

    QColor fill = isChecked() ? colours.color(group, QPalette::Highlight)
                              : colours.color(group, QPalette::Button);
    // Dark fills get lighter and light ones darker, so hovering or pressing shows in either
    // scheme. A checked segment keeps its highlight unchanged.
    if (!isChecked() && (isDown() || underMouse()))
        fill = fill.lightnessF() < 0.5 ? fill.lighter(125) : fill.darker(108);
    painter.fillPath(path, fill);
    // The outline takes the text colour faintly, so it shows on any fill.
    const QColor ink = colours.color(group, QPalette::ButtonText);
    painter.setPen(QPen(withAlphaF(ink, isChecked() ? 0.0 : 0.28), 1));
    painter.drawPath(path);
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        // The ring is two wide, so its path moves in by one more to stay within the segment.
        painter.setPen(QPen(withAlphaF(colours.color(QPalette::Highlight), 0.7), 2));
        painter.drawPath(segmentPath(area.adjusted(1, 1, -1, -1), roundLeft, roundRight));
    }
    painter.setPen(isChecked() ? colours.color(group, QPalette::HighlightedText) : ink);
    QFont label = font();
    label.setBold(isChecked());
    painter.setFont(label);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace morlane
