/*
 * Works out where the parts of a toast go and draws nothing. `of` first settles fonts and
 * looked-up texts, then hands the half-filled layout to one of three functions, chosen by display
 * mode. Each of these decides which texts are present, measures them within the room the host's
 * width leaves, sizes the card and the view around it, and then places the parts. That order
 * matters: measuring reads the presence flags, texts and fonts, and placing reads the measured
 * sizes.
 */
#include "ui-kit/toast/AlertToastLayout.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTextLayout>
#include <algorithm>

#include "foundation/LocalizedText.h"
#include "foundation/TextBundle.h"

namespace morlane {

namespace {

using Kind = AlertToast::AlertType::Kind;
using Layout = AlertToastLayout;

constexpr int hudIcon = 20;
constexpr int bannerIcon = 26;
// Kept inside the card at its left and right ends; `Layout::padding` is what the HUD leaves
// outside the card.
constexpr int hudPadding = 20;
constexpr int hudSpacing = 16;
constexpr int loadingSide = 30;
constexpr int markSide = 50;
constexpr int closeGap = 8;

// The size `text` takes wrapped within `width`; an empty text still takes
// one line.
QSize textSize(const QString& text, const QFont& font, int width) {
    // The width is raised to at least 1 and the height is 1 << 20, so wrapping is limited by the
    // width alone.
    const QFontMetrics metrics(font);
    if (text.isEmpty()) return {0, metrics.height()};
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), Qt::TextWordWrap, text);
    // Word wrap does not split a long word, so the bounds can come out wider than asked. The clamp
    // keeps such a word from widening the card.
    return {std::min(bounds.width(), width), bounds.height()};
}

// `text` cut to the whole lines that fit in `height` (the last one ending
// in an ellipsis), for a card that may not grow.
QString fitLines(const QString& text, const QFont& font, int width, int height) {
    // The pieces are joined without line breaks, so the result relies on word wrap at the same
    // width when it is measured and drawn.
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    QString fitted;
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // A line is the last when another one below it would not fit. With a line spacing of 18
        // and a height of 40, the line at 0 passes (36) and the line at 18 is the last (54 > 40).
        // The first line is kept even if the height is less than one line.
        const bool last = y + 2 * metrics.lineSpacing() > height;
        const QString piece = text.mid(line.textStart(), line.textLength());
        // The ellipsis is made from all the text still left, not from this line's piece, which
        // fits the width by itself and would not be shortened.
        if (last && line.textStart() + line.textLength() < text.size()) {
            fitted += metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        fitted += piece;
        y += metrics.lineSpacing();
        if (last) break;
    }
    layout.endLayout();
    return fitted;
}

// The result refers either to the toast's own style or to a shared empty one, so it must not
// outlive the toast.
const AlertToast::AlertStyle& styleOf(const AlertToast& toast) {
    static const AlertToast::AlertStyle none;
    return toast.style ? *toast.style : none;
}

QRect centredRow(int left, int width, int top, QSize size) {
    return {left + (width - size.width()) / 2, top, size.width(), size.height()};
}

// Measured sizes of the two texts, before they have a position. An absent text keeps its zero size
// and so does not affect `width()`.
struct Texts {
    QSize title{0, 0};
    QSize subTitle{0, 0};
    int spacing = 0;
    int width() const { return std::max(title.width(), subTitle.width()); }
    // The flags are passed in so that a height can be asked for again after a text is dropped,
    // without measuring. With heights 20 and 15 and a spacing of 2, both give 37 and the title
    // alone gives 20, with no spacing.
    int height(bool hasTitle, bool hasSubTitle) const {
        return title.height() * hasTitle + subTitle.height() * hasSubTitle +
               (hasTitle && hasSubTitle ? spacing : 0);
    }
};

void measure(Layout& layout, Texts& texts, int width) {
    if (layout.hasTitle) texts.title = textSize(layout.titleText, layout.titleFont, width);
    if (layout.hasSubTitle)
        texts.subTitle = textSize(layout.subTitleText, layout.subTitleFont, width);
}

// Places the title and subtitle under each other from `top`, each aligned
// in `left`..`left + width` as its own alignment says.
int placeTexts(Layout& layout, const Texts& texts, int left, int width, int top) {
    const auto row = [&](QSize size, Qt::Alignment alignment) {
        const int x = alignment & Qt::AlignHCenter ? left + (width - size.width()) / 2 : left;
        return QRect(x, top, size.width(), size.height());
    };
    if (layout.hasTitle) {
        layout.title = row(texts.title, layout.titleAlignment);
        top += texts.title.height() + texts.spacing;
    }
    if (layout.hasSubTitle) {
        layout.subTitle = row(texts.subTitle, layout.subTitleAlignment);
        top += texts.subTitle.height();
    }
    return top;
}

// Lays out the alert in one of two ways. Without a payload the card grows around its contents;
// with one the card is a fixed square, and the contents are cut or stretched to fit it. The card
// fills the whole view, as this mode has no shadow.
void alertLayout(const AlertToast& toast, Layout& layout, int offered) {
    const Kind kind = toast.type.kind;
    const bool payload = toast.type.hasPayload();
    const bool image = kind == Kind::systemImage || kind == Kind::image;
    const int pad = Layout::padding;
    // The square leaves 175 - 32 = 143 for text. Otherwise the padding is taken off twice on each
    // side, once outside the card and once inside, and at least 80 remains on a narrow host.
    const int inner = payload ? Layout::alertLimit - 2 * pad : std::max(80, offered - 4 * pad);

    // An empty title counts as absent here, while an empty subtitle that is set still takes a
    // line.
    layout.hasTitle = toast.title && !toast.title->empty();
    layout.hasSubTitle = toast.subTitle.has_value();
    Texts texts{.spacing = kind == Kind::regular ? 8 : 2};
    measure(layout, texts, inner);

    QSize icon(0, 0);
    if (kind == Kind::complete || kind == Kind::error) icon = {markSide, markSide};
    if (kind == Kind::loading) icon = {loadingSide, loadingSide};
    layout.hasClose = toast.dismissMode == AlertToast::DismissMode::button;
    const QSize close =
        layout.hasClose ? textSize(layout.closeText, Layout::body(), inner) : QSize(0, 0);

    int textHeight = texts.height(layout.hasTitle, layout.hasSubTitle);
    // The divider's single point, the gap below it and the text's own height.
    const int closeHeight = layout.hasClose ? 1 + closeGap + close.height() : 0;
    // Height of the parts under each other, with spacing between those that have a height: an icon
    // of 50 over a text of 40 gives 98. It captures `textHeight` by reference, so the calls made
    // after a text is cut use the new height.
    const auto stacked = [&](int iconHeight) {
        int total = 0, parts = 0;
        for (int part : {iconHeight, textHeight, closeHeight}) {
            if (part > 0) total += part, ++parts;
        }
        return total + Layout::spacing * std::max(0, parts - 1);
    };

    int width = std::max({icon.width(), texts.width(), close.width()}) + 2 * pad;
    int height = stacked(icon.height()) + 2 * pad;
    int iconTop = pad;
    if (payload) {
        // The 175-point frame takes all it is offered up to its limit, and
        // spacers and stretching symbols fill it; a text too long for it is
        // cut.
        width = Layout::alertLimit;
        height = Layout::alertLimit;
        // An image is drawn at whatever size is left over, so 24 plus the padding is reserved for
        // it; other icons need their real height. For an image toast without a close line, the
        // text gets 175 - 32 - 40 - 8 = 95.
        const int leastIcon = image ? 24 + pad : icon.height();
        const int roomForText = height - 2 * pad - leastIcon - Layout::spacing - closeHeight -
                                (closeHeight ? Layout::spacing : 0);
        // The subtitle goes first, as a whole. Only if the title alone is still too tall is it cut
        // to lines, and then measured again, because its height decides where everything else
        // goes.
        if (textHeight > roomForText && layout.hasSubTitle) {
            layout.hasSubTitle = false;
            textHeight = texts.height(layout.hasTitle, false);
        }
        if (textHeight > roomForText && layout.hasTitle) {
            layout.titleText = fitLines(layout.titleText, layout.titleFont, inner, roomForText);
            texts.title = textSize(layout.titleText, layout.titleFont, inner);
            textHeight = texts.title.height();
        }
        // The icon is centred in what the parts below it leave.
        const int below = stacked(0);
        // With a text of 20 below and no close line, the region is 143 - 20 - 8 = 115. An image
        // then gets a side of 115 - 16 = 99 and starts at 16.
        const int region = height - 2 * pad - below - (below > 0 ? Layout::spacing : 0);
        if (image) {
            const int side = std::clamp(region - pad, 0, width - 2 * pad);
            icon = {side, side};
            iconTop = pad + (region - pad - side) / 2;
        } else {
            // An icon taller than its region starts at the padding instead of above it.
            iconTop = pad + std::max(0, region - icon.height()) / 2;
        }
    }
    layout.card = QRect(0, 0, width, height);
    layout.size = layout.card.size();

    int top = pad;
    if (!icon.isEmpty()) {
        layout.icon = centredRow(0, width, iconTop, icon);
        // In the square, the parts below the icon are placed up from the bottom edge, so they stay
        // there whatever the icon's size. In the growing card they follow the icon; the 1 is
        // needed because `QRect::bottom()` is the last row inside the rectangle.
        top = payload ? height - pad - stacked(0) : layout.icon.bottom() + 1 + Layout::spacing;
    }
    if (textHeight > 0) {
        top = placeTexts(layout, texts, pad, width - 2 * pad, top) + Layout::spacing;
    }
    if (layout.hasClose) {
        layout.divider = QRect(pad, top, width - 2 * pad, 1);
        layout.close = centredRow(0, width, top + 1 + closeGap, close);
    }
    layout.cornerRadius = 10;
}

// Lays out a capsule with the icon at the left and the texts beside it, both centred on the card's
// middle line. The card is as wide as its contents, and the host's width just limits where text
// wraps.
void hudLayout(const AlertToast& toast, Layout& layout, int offered) {
    const Kind kind = toast.type.kind;
    const int iconSide = kind == Kind::regular ? 0 : hudIcon;
    layout.hasTitle = toast.title.has_value();
    layout.hasSubTitle = toast.subTitle.has_value();
    const bool regular = kind == Kind::regular;
    layout.titleAlignment = regular ? Qt::AlignHCenter : Qt::AlignLeft;
    layout.subTitleAlignment = layout.titleAlignment;
    const bool hasText = layout.hasTitle || layout.hasSubTitle;
    // No gap is left when there is nothing on one side of it.
    const int gap = iconSide && hasText ? hudSpacing : 0;
    // With 400 offered and an icon beside text, this is 400 - 32 - 40 - 20 - 16 = 292.
    const int room = std::max(60, offered - 2 * Layout::padding - 2 * hudPadding - iconSide - gap);
    Texts texts{.spacing = 2};
    measure(layout, texts, room);
    const int textHeight = texts.height(layout.hasTitle, layout.hasSubTitle);
    const int contentWidth = iconSide + gap + (hasText ? texts.width() : 0);
    const int contentHeight = std::max(iconSide, textHeight);
    // A little room above and below, so text of several lines does not
    // touch the capsule's edge.
    const int cardHeight = std::max(Layout::hudMinHeight, contentHeight + 2 * Layout::spacing);
    const int cardWidth = contentWidth + 2 * hudPadding;
    // The card is set in from the view's corner, since a widget cannot paint outside itself and
    // the shadow reaches beyond the card.
    layout.card = QRect(Layout::padding, Layout::shadowRoom, cardWidth, cardHeight);
    layout.size = QSize(cardWidth + 2 * Layout::padding, cardHeight + 2 * Layout::shadowRoom);
    const int middle = layout.card.center().y();
    const int left = layout.card.left() + hudPadding;
    if (iconSide) layout.icon = QRect(left, middle - iconSide / 2, iconSide, iconSide);
    if (hasText) {
        const int textLeft = left + iconSide + gap;
        // The row is exactly as wide as the wider text, so a centred title and subtitle are
        // centred on each other.
        placeTexts(layout, texts, textLeft, texts.width(), middle - textHeight / 2);
    }
    // Half the height makes the ends full half circles, however many lines the text takes.
    layout.cornerRadius = cardHeight / 2.0;
    layout.shadow = true;
}

// Lays out a card with the icon at the top left and the texts starting level with its top, not
// centred against it as in the HUD.
void bannerLayout(const AlertToast& toast, Layout& layout, int offered) {
    const Kind kind = toast.type.kind;
    const int pad = Layout::padding;
    const int iconSide = kind == Kind::regular ? 0 : bannerIcon;
    const int gap = iconSide ? Layout::spacing : 0;
    layout.hasTitle = true;  // an absent title still takes its line
    layout.hasSubTitle = toast.subTitle.has_value();
    layout.titleAlignment = Qt::AlignLeft;
    layout.subTitleAlignment = Qt::AlignLeft;
    layout.subTitleOpacity = 1;
    // The padding counts four times: outside and inside the card, on both sides.
    const int room = std::max(60, offered - 4 * pad - iconSide - gap);
    Texts texts{.spacing = 6};
    measure(layout, texts, room);
    const int textHeight = texts.height(true, layout.hasSubTitle);
    const int cardWidth = 2 * pad + iconSide + gap + texts.width();
    const int cardHeight = 2 * pad + std::max(iconSide, textHeight);
    layout.card = QRect(pad, Layout::shadowRoom, cardWidth, cardHeight);
    // The view has `shadowRoom` above the card but the larger `padding` below it.
    layout.size = QSize(cardWidth + 2 * pad, cardHeight + Layout::shadowRoom + pad);
    const QPoint origin = layout.card.topLeft() + QPoint(pad, pad);
    if (iconSide) layout.icon = QRect(origin, QSize(iconSide, iconSide));
    placeTexts(layout, texts, origin.x() + iconSide + gap, texts.width(), origin.y());
    layout.cornerRadius = 10;
    layout.shadow = true;
}

}  // namespace

QString toastText(const std::string& text) {
    return QString::fromStdString(
        TextBundle::main().localizedString(text, text, LocalizedText::table));
}

QFont AlertToastLayout::body() {
    return QApplication::font();
}

QFont AlertToastLayout::bodyBold() {
    QFont font = body();
    font.setBold(true);
    return font;
}

// The floor of 7 also covers an application font set in pixels, for which `pointSizeF()` is -1. A
// 12 point font gives 10.2; an 8 point font would give 6.8 and is held at 7.
QFont AlertToastLayout::footnote() {
    QFont font = body();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.85));
    return font;
}

QFont AlertToastLayout::headline() {
    return bodyBold();
}

QFont AlertToastLayout::subheadline() {
    QFont font = body();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.92));
    return font;
}

AlertToastLayout AlertToastLayout::of(const AlertToast& toast, int offeredWidth) {
    AlertToastLayout layout;
    const auto& style = styleOf(toast);
    const bool banner = toast.displayMode.kind == AlertToast::DisplayMode::Kind::banner;
    // A font set in the toast's style wins over the default of the display mode.
    layout.titleFont = style.titleFont.value_or(banner ? headline() : bodyBold());
    layout.subTitleFont = style.subTitleFont.value_or(banner ? subheadline() : footnote());
    layout.titleText = toastText(toast.title.value_or(std::string()));
    layout.subTitleText = toastText(toast.subTitle.value_or(std::string()));
    layout.closeText = toastText("Close");
    // Fonts and texts must be in place by now, as the three functions measure with them and the
    // alert may shorten `titleText`.
    switch (toast.displayMode.kind) {
        case AlertToast::DisplayMode::Kind::alert:
            alertLayout(toast, layout, offeredWidth);
            break;
        case AlertToast::DisplayMode::Kind::hud:
            hudLayout(toast, layout, offeredWidth);
            break;
        case AlertToast::DisplayMode::Kind::banner:
            bannerLayout(toast, layout, offeredWidth);
            break;
    }
    return layout;
}

}  // namespace morlane
