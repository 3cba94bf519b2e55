/*
 * Shows one toast as a fixed-size widget, from a layout computed in the constructor and not
 * changed afterwards. Icons that move are child widgets made at construction, and the remaining
 * ones are painted, with `iconView_` telling the two cases apart. A paint draws the shadow first,
 * then clips to the rounded card and draws background, icon and texts in that order. Clicks count
 * just inside the card, not on the margin around it.
 */
#include "ui-kit/toast/AlertToastView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui-kit/ImageAsset.h"
#include "ui-kit/toast/ActivityIndicator.h"
#include "ui-kit/toast/AnimatedMark.h"
#include "ui-kit/toast/BlurView.h"

namespace morlane {

namespace {

using Kind = AlertToast::AlertType::Kind;

constexpr int shadowAlpha = 26;  // black at 0.1
constexpr int shadowBlur = 3;    // three box passes: close to a radius of 6

// Takes the colour to read as a pointer to member, so one function serves all the style's colours.
// It gives nothing when either the style or that colour is unset, and the caller picks the
// fallback. Colours are resolved at each call, that is, at each paint.
std::optional<QColor> styleColor(const std::optional<AlertToast::AlertStyle>& style,
                                 std::optional<DynamicColor> AlertToast::AlertStyle::*member) {
    if (!style || !((*style).*member)) return std::nullopt;
    return ((*style).*member)->resolve();
}

}  // namespace

// `layout_` is built from `toast_`, as the parameter has been moved from by then. This relies on
// `toast_` being declared before `layout_` in the class, since members are initialised in that
// order.
AlertToastView::AlertToastView(AlertToast toast, int offeredWidth, const BlurView* backdrop,
                               QWidget* parent)
    : QWidget(parent),
      toast_(std::move(toast)),
      layout_(AlertToastLayout::of(toast_, offeredWidth)),
      backdrop_(backdrop) {
    setObjectName(QStringLiteral("alertToast"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(layout_.size);
    makeIconView();
}

// The spinner is a child in all display modes, the mark only in the alert. In the other cases
// `iconView_` stays null and `paintIcon` does the work.
void AlertToastView::makeIconView() {
    const bool alert = toast_.displayMode.kind == AlertToast::DisplayMode::Kind::alert;
    const Kind kind = toast_.type.kind;
    if (kind == Kind::loading) {
        iconView_ = new ActivityIndicator(false, this);
        iconView_->setGeometry(layout_.icon);
    } else if (alert && (kind == Kind::complete || kind == Kind::error)) {
        const auto shape =
            kind == Kind::complete ? AnimatedMark::Shape::checkmark : AnimatedMark::Shape::xmark;
        // With an icon of 50 the line is 6 wide, so the mark's widget is 56 and is moved 3 up and
        // left to keep its square on the icon's. The colour is resolved once, here, and the mark
        // keeps it.
        auto* mark =
            new AnimatedMark(shape, toast_.type.color.resolve(), layout_.icon.width(), this);
        // The round caps reach beyond the mark's square.
        mark->move(layout_.icon.topLeft() -
                   QPoint(AnimatedMark::lineWidth(layout_.icon.width()) / 2,
                          AnimatedMark::lineWidth(layout_.icon.width()) / 2));
        iconView_ = mark;
    }
    if (iconView_) iconView_->setObjectName(QStringLiteral("toastIcon"));
}

void AlertToastView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath card;
    card.addRoundedRect(QRectF(layout_.card), layout_.cornerRadius, layout_.cornerRadius);
    // Drawn before the clip is set, because the part that shows lies outside the card.
    if (layout_.shadow) painter.drawImage(0, 0, shadow());
    painter.save();
    painter.setClipPath(card);
    paintBackground(painter, card);
    paintIcon(painter);
    paintTexts(painter);
    painter.restore();
}

// A style colour replaces both the blurred host and the tint. Without one the tint is painted in
// any case, over the blurred pixels if there are some.
void AlertToastView::paintBackground(QPainter& painter, const QPainterPath& card) {
    if (auto colour = styleColor(toast_.style, &AlertToast::AlertStyle::backgroundColor)) {
        painter.fillPath(card, *colour);
        return;
    }
    const ColorScheme scheme = colorSchemeOf(palette());
    if (backdrop_ && !backdrop_->isEmpty()) {
        const qreal reduction = BlurView::reduction;
        // The backdrop starts at the parent's top-left corner, so the card is moved by the view's
        // position to find what lies behind it. It is then divided by the reduction, as the
        // blurred image is that much smaller than the host.
        const QRectF onHost = QRectF(layout_.card).translated(pos());
        const QRectF source(onHost.topLeft() / reduction, onHost.size() / reduction);
        painter.drawImage(QRectF(layout_.card), backdrop_->blurred(), source);
    }
    painter.fillPath(card, BlurView::tint(scheme));
}

void AlertToastView::paintIcon(QPainter& painter) {
    const Kind kind = toast_.type.kind;
    // A child widget already shows the icon, or the toast has none.
    if (iconView_ || layout_.icon.isEmpty()) return;
    const bool alert = toast_.displayMode.kind == AlertToast::DisplayMode::Kind::alert;
    QIcon icon;
    bool tinted = true;
    switch (kind) {
        // The check mark and cross get here in the HUD and banner, where they are still symbols.
        case Kind::complete:
            icon = systemSymbol("checkmark");
            break;
        case Kind::error:
            icon = systemSymbol("xmark");
            break;
        case Kind::systemImage:
            icon = systemSymbol(toast_.type.name);
            break;
        case Kind::image:
            icon = loadImageAsset(toast_.type.name);
            // In the alert an asset keeps its own colours.
            tinted = !alert;
            break;
        default:
            return;
    }
    const qreal ratio = devicePixelRatioF();
    // Asked for at the screen's pixel ratio, so that it stays sharp on dense screens.
    QPixmap pixmap = icon.pixmap(layout_.icon.size(), ratio);
    if (tinted) pixmap = tintedPixmap(pixmap, toast_.type.color.resolve());
    const QSizeF drawn = pixmap.deviceIndependentSize();
    // An icon may return a pixmap of another size or shape than asked. It is scaled to fit the box
    // and centred: 40 by 20 in a box of 20 becomes 20 by 10.
    QRectF target(QPointF(), drawn.scaled(QSizeF(layout_.icon.size()), Qt::KeepAspectRatio));
    target.moveCenter(QRectF(layout_.icon).center());
    // The source rectangle is in the pixmap's own pixels, the target in the view's coordinates.
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

void AlertToastView::paintTexts(QPainter& painter) {
    const QColor inherited = palette().color(QPalette::WindowText);
    const bool banner = toast_.displayMode.kind == AlertToast::DisplayMode::Kind::banner;
    const QColor titleColour =
        styleColor(toast_.style, &AlertToast::AlertStyle::titleColor).value_or(inherited);
    // The banner's title colour is the colour of both its lines.
    const QColor subTitleColour =
        banner
            ? titleColour
            : styleColor(toast_.style, &AlertToast::AlertStyle::subTitleColor).value_or(inherited);
    // A banner without a title has a rectangle that reserves its line, but nothing to draw.
    if (layout_.hasTitle && !layout_.titleText.isEmpty()) {
        painter.setFont(layout_.titleFont);
        painter.setPen(titleColour);
        // Uses the same word wrap flag and font as the measuring did, so the lines break where the
        // layout expects them.
        painter.drawText(layout_.title, Qt::TextWordWrap | layout_.titleAlignment,
                         layout_.titleText);
    }
    if (layout_.hasSubTitle && !layout_.subTitleText.isEmpty()) {
        // Saved and restored so the lighter opacity does not carry over to the close line.
        painter.save();
        painter.setOpacity(layout_.subTitleOpacity);
        painter.setFont(layout_.subTitleFont);
        painter.setPen(subTitleColour);
        painter.drawText(layout_.subTitle, Qt::TextWordWrap | layout_.subTitleAlignment,
                         layout_.subTitleText);
        painter.restore();
    }
    if (layout_.hasClose) {
        painter.fillRect(layout_.divider, palette().color(QPalette::Mid));
        // A thin white layer, about a tenth opaque, lightens the divider.
        painter.fillRect(layout_.divider, QColor(255, 255, 255, 26));
        painter.setFont(AlertToastLayout::body());
        painter.setPen(palette().color(QPalette::Highlight));
        painter.drawText(layout_.close, Qt::AlignCenter, layout_.closeText);
    }
}

// Builds the shadow at the first paint and keeps it, since blurring at each paint would be costly.
// The layout's size is fixed, so a new image is needed only when the pixel ratio changes, as on a
// move to another screen.
const QImage& AlertToastView::shadow() {
    const qreal ratio = devicePixelRatioF();
    const QSize size = (QSizeF(layout_.size) * ratio).toSize();
    if (shadow_.size() == size) return shadow_;
    shadow_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    shadow_.fill(Qt::transparent);
    {
        // The inner block ends the painter before the blur works on the image's pixels directly.
        QPainter painter(&shadow_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        QPainterPath card;
        card.addRoundedRect(QRectF(layout_.card), layout_.cornerRadius, layout_.cornerRadius);
        painter.fillPath(card, QColor(0, 0, 0, shadowAlpha));
    }
    // The radius is in device pixels and rounded down: a ratio of 1.5 gives 4.
    boxBlur(shadow_, static_cast<int>(shadowBlur * ratio));
    // Set last, because a painter opened on an image that has a ratio scales by it already, and
    // the explicit scaling above would then apply twice.
    shadow_.setDevicePixelRatio(ratio);
    return shadow_;
}

void AlertToastView::mousePressEvent(QMouseEvent* event) {
    // Taken here, so the release comes back to this view; a press beside
    // the card (on its shadow) is not the toast's.
    event->setAccepted(layout_.card.contains(event->position().toPoint()));
}

// The position is tested again because the pointer may have left the card while the button was
// held; letting go outside it cancels the tap. Other buttons do nothing here.
void AlertToastView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && layout_.card.contains(event->position().toPoint()))
        emit tapped();
}

}  // namespace morlane
