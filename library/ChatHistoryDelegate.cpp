/*
 * Paints the two kinds of history row, day headings and conversations, and reports their heights.
 * The constructor measures the fonts once and sizeHint answers from the two stored heights, so the
 * spacing used in painting has to stay in step with the sums made there. paint picks the drawing
 * method by row kind; both methods first narrow the row to a centred column and take their texts
 * from the model's roles.
 */
#include "library/ChatHistoryDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "library/ChatHistoryModel.h"
#include "store/ChatConversation.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {

namespace {

constexpr int dayPadding = 8;
// Counts in three places: the row height, the least side margin of the content and the inset while
// painting.
constexpr int rowPadding = 8;
constexpr int iconGap = 10;
constexpr int lineGap = 2;

QFont sizedFont(int pixelSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    // Qt wants a pixel size above 0. At a font size of 6 the detail font, asked for at 5, also
    // comes out at 6.
    font.setPixelSize(std::max(pixelSize, 6));
    font.setWeight(weight);
    return font;
}

// The text in at most `lines` lines of the width, the last one elided.
// Line breaks in the message count as spaces: two lines show as much of it
// as they can.
QStringList wrappedLines(QString text, const QFont& font, int width, int lines) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Also folds runs of white space and trims the ends, so a message of blanks becomes empty and
    // yields no lines.
    text = text.simplified();
    QStringList out;
    if (text.isEmpty() || width <= 0) return out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // Only the last allowed line is elided, and only if text remains after it. It is given
        // everything from its start, not just its own part, so that elidedText has something to
        // cut.
        if (i + 1 == lines && line.textStart() + line.textLength() < text.size()) {
            out << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // The space at which a line breaks belongs to the line before it, hence the trim.
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

QColor secondaryText(const QPalette& palette) {
    QColor color = palette.color(QPalette::Text);
    color.setAlphaF(0.6f);
    return color;
}

}  // namespace

// Fonts and heights are fixed here, so another font size needs a new delegate. The model is kept
// by reference and must outlive it.
ChatHistoryDelegate::ChatHistoryDelegate(const ChatHistoryModel& model, int fontSize,
                                         IconProvider icons, QObject* parent)
    : QStyledItemDelegate(parent),
      model_(model),
      icons_(std::move(icons)),
      nameFont_(sizedFont(fontSize, QFont::Normal)),
      dayFont_(sizedFont(fontSize, QFont::Medium)),
      detailFont_(sizedFont(fontSize - 1, QFont::Light)),
      placeholder_(loadImageAsset("icon_tag_placeholder")) {
    dayHeight_ = QFontMetrics(dayFont_).height() + 2 * dayPadding;
    // Room for one name line and two detail lines, even if the message fills fewer. With a name
    // height of 16 and a detail spacing of 14 this is 16 + 2 + 28 = 46, more than the icon's 28,
    // and the row becomes 46 + 16 = 62 high.
    const int text =
        QFontMetrics(nameFont_).height() + lineGap + 2 * QFontMetrics(detailFont_).lineSpacing();
    conversationHeight_ = std::max(text, iconSide) + 2 * rowPadding;
}

// A row 500 wide gives a content width of 360 starting at 70; one 300 wide gives 284 starting at
// 8.
QRect ChatHistoryDelegate::contentRect(const QRect& row) const {
    const int width = std::min(cellWidth, row.width() - 2 * rowPadding);
    const int left = row.left() + std::max(rowPadding, (row.width() - width) / 2);
    return {left, row.top(), width, row.height()};
}

QSize ChatHistoryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return {cellWidth, ChatHistoryModel::isDay(index) ? dayHeight_ : conversationHeight_};
}

void ChatHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // The view uses one painter for its items, so the pen, font and hint set here must not carry
    // over to the next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (ChatHistoryModel::isDay(index))
        paintDay(painter, option, index);
    else
        paintConversation(painter, option, index);
    painter->restore();
}

void ChatHistoryDelegate::paintDay(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const QRect content = contentRect(option.rect);
    painter->setFont(dayFont());
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(content.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignBottom,
                      index.data(Qt::DisplayRole).toString());
}

void ChatHistoryDelegate::paintConversation(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    // Two pixels off the top and bottom keep the fills of neighbouring rows apart.
    const QRect content = contentRect(option.rect).adjusted(0, 2, 0, -2);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (selected || hovered) {
        QColor fill = option.palette.color(QPalette::Highlight);
        fill.setAlphaF(selected ? 0.9f : 0.12f);
        QPainterPath path;
        path.addRoundedRect(QRectF(content), 8, 8);
        painter->fillPath(path, fill);
    }
    const QColor text = selected ? option.palette.color(QPalette::HighlightedText)
                                 : option.palette.color(QPalette::Text);
    const QColor detail = selected ? text : secondaryText(option.palette);

    // The 2 already taken off is deducted here, so the content starts rowPadding below the row's
    // top, as the height sum assumes.
    const QRect inner = content.adjusted(8, rowPadding - 2, -8, -(rowPadding - 2));
    const auto conversation = model_.conversationAt(index);
    // Without a provider or a conversation the placeholder is used, and the prompt is not touched.
    const QIcon icon = icons_ && conversation ? icons_(conversation->prompt) : placeholder_;
    const QRect iconRect(inner.left(), inner.top(), iconSide, iconSide);
    icon.paint(painter, iconRect);

    // right() is the last pixel inside the rectangle, hence the + 1; bottom() below needs the
    // same.
    const int textLeft = iconRect.right() + 1 + iconGap;
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics detailMetrics(detailFont());
    const QString time = index.data(ChatHistoryModel::TimeRole).toString();
    const int timeWidth = detailMetrics.horizontalAdvance(time);
    // The name gives way to the time: the time's width and a gap of 8 come off first, and the name
    // is elided to the rest.
    const QRect nameRect(textLeft, inner.top(), inner.right() - textLeft - timeWidth - 8,
                         nameMetrics.height());
    painter->setFont(nameFont());
    painter->setPen(text);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                             nameRect.width()));
    painter->setFont(detailFont());
    painter->setPen(detail);
    painter->drawText(QRect(inner.right() - timeWidth, inner.top(), timeWidth, nameRect.height()),
                      Qt::AlignRight | Qt::AlignVCenter, time);

    // The message lies below the time, so it gets the full width.
    const int width = inner.right() - textLeft;
    int y = nameRect.bottom() + 1 + lineGap;
    for (const auto& line : wrappedLines(index.data(ChatHistoryModel::DescriptionRole).toString(),
                                         detailFont(), width, 2)) {
        painter->drawText(QRect(textLeft, y, width, detailMetrics.lineSpacing()),
                          Qt::AlignLeft | Qt::AlignVCenter, line);
        y += detailMetrics.lineSpacing();
    }
}

}  // namespace morlane
