#include "ui-kit/ViewStyle.h"

#include <QAbstractButton>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui-kit/ImageAsset.h"

namespace morlane {

namespace {

// The looks of one widget, and the painter that draws them: an event filter
// on the widget that paints the background, lets the widget paint, then
// paints the border, and keeps the clipping mask in step with the size.
class LayerStyle final : public QObject {
public:
    static LayerStyle* of(const QWidget& view) {
        for (QObject* child : view.children()) {
            if (auto* style = dynamic_cast<LayerStyle*>(child)) return style;
        }
        return nullptr;
    }

    static LayerStyle& on(QWidget& view) {
        if (auto* existing = of(view)) return *existing;
        return *new LayerStyle(view);
    }

    qreal radius = 0;
    qreal borderWidth = 0;
    std::optional<DynamicColor> border;
    std::optional<DynamicColor> background;

    void changed() {
        updateMask();
        view_.update();
    }

private:
    explicit LayerStyle(QWidget& view) : QObject(&view), view_(view) {
        view.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &view_ || insideOwnPaint_) return false;
        switch (event->type()) {
            case QEvent::Resize:
                updateMask();
                return false;
            case QEvent::Paint:
                return paint(event);
            case QEvent::ApplicationPaletteChange:
                // Named colours have other values in the other scheme.
                view_.update();
                return false;
            default:
                return false;
        }
    }

    QPainterPath outline(qreal inset) const { return outline(QRectF(view_.rect()), inset); }

    QPainterPath outline(const QRectF& rect, qreal inset) const {
        QPainterPath path;
        const QRectF box = rect.adjusted(inset, inset, -inset, -inset);
        const qreal corner = std::max<qreal>(0, radius - inset);
        path.addRoundedRect(box, corner, corner);
        return path;
    }

    bool paint(QEvent* event) {
        if (background) {
            QPainter painter(&view_);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(outline(0), background->resolve());
        }
        // The widget's own drawing goes between background and border.
        insideOwnPaint_ = true;
        static_cast<QObject&>(view_).event(event);
        insideOwnPaint_ = false;
        if (border && borderWidth > 0) {
            QPainter painter(&view_);
            painter.setRenderHint(QPainter::Antialiasing);
            QPen pen(border->resolve(), borderWidth);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(outline(borderWidth / 2));
        }
        return true;
    }

    // The mask keeps every pixel the rounded shape touches, so the shape's
    // smoothed edge survives and children are cut along it. Only the rows
    // of the corners are drawn and looked at: the rows between them are
    // whole, and a tall view (a long reply) would otherwise draw and scan
    // its whole height at every resize.
    void updateMask() {
        if (radius <= 0 || view_.size().isEmpty()) {
            view_.clearMask();
            return;
        }
        const int width = view_.width();
        const int height = view_.height();
        const int band = static_cast<int>(std::ceil(radius)) + 1;
        if (height <= 2 * band) {
            view_.setMask(shapeRows(QSize(width, height), 0, height, 0));
            return;
        }
        // A shape two bands tall has the same corners as the full one.
        const QSize corners(width, 2 * band);
        QRegion region = shapeRows(corners, 0, band, 0);
        region += QRect(0, band, width, height - 2 * band);
        region += shapeRows(corners, band, 2 * band, height - 2 * band);
        view_.setMask(region);
    }

    // The pixels the rounded shape of `size` touches in its rows [`from`,
    // `to`), moved down by `shift`.
    QRegion shapeRows(QSize size, int from, int to, int shift) const {
        QImage shape(size, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        {
            QPainter painter(&shape);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(outline(QRectF(QPointF(0, 0), QSizeF(size)), 0), Qt::black);
        }
        QRegion region;
        for (int y = from; y < to; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
            int x = 0;
            while (x < shape.width()) {
                while (x < shape.width() && qAlpha(line[x]) == 0) ++x;
                const int start = x;
                while (x < shape.width() && qAlpha(line[x]) != 0) ++x;
                if (x > start) region += QRect(start, y + shift, x - start, 1);
            }
        }
        return region;
    }

    QWidget& view_;
    bool insideOwnPaint_ = false;
};

// What a template image was made from, kept on the control.
const char* const templateSourceProperty = "morlaneTemplateSource";
const char* const templateKeyProperty = "morlaneTemplateKey";

// Tints a label's template pixmap again when the palette changes.
class LabelTemplate final : public QObject {
public:
    static void apply(QLabel& label) {
        const auto source = label.property(templateSourceProperty).value<QPixmap>();
        const auto group = label.isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QPixmap tinted =
            tintedPixmap(source, label.palette().color(group, QPalette::WindowText));
        label.setPixmap(tinted);
        label.setProperty(templateKeyProperty, tinted.cacheKey());
    }

    static void watch(QLabel& label) {
        for (QObject* child : label.children()) {
            if (dynamic_cast<LabelTemplate*>(child)) return;
        }
        new LabelTemplate(label);
    }

private:
    explicit LabelTemplate(QLabel& label) : QObject(&label), label_(label) {
        label.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (watched == &label_ && isTemplate(label_) &&
            (type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange ||
             type == QEvent::EnabledChange))
            apply(label_);
        return false;
    }

    QLabel& label_;
};

}  // namespace

void setCornerRadius(QWidget& view, qreal radius) {
    auto& style = LayerStyle::on(view);
    style.radius = std::max<qreal>(0, radius);
    style.changed();
}

qreal cornerRadius(const QWidget& view) {
    const auto* style = LayerStyle::of(view);
    return style ? style->radius : 0;
}

void setBorderColor(QWidget& view, const DynamicColor& color) {
    auto& style = LayerStyle::on(view);
    style.border = color;
    style.changed();
}

QColor borderColor(const QWidget& view) {
    const auto* style = LayerStyle::of(view);
    return style && style->border ? style->border->resolve() : QColor(Qt::transparent);
}

void setBorderWidth(QWidget& view, qreal width) {
    auto& style = LayerStyle::on(view);
    style.borderWidth = std::max<qreal>(0, width);
    style.changed();
}

qreal borderWidth(const QWidget& view) {
    const auto* style = LayerStyle::of(view);
    return style ? style->borderWidth : 0;
}

void setBackColor(QWidget& view, const DynamicColor& color) {
    auto& style = LayerStyle::on(view);
    style.background = color;
    style.changed();
}

QColor backColor(const QWidget& view) {
    const auto* style = LayerStyle::of(view);
    return style && style->background ? style->background->resolve() : QColor(Qt::transparent);
}

void setTemplate(QAbstractButton& button, bool makeTemplate) {
    const QIcon current = button.icon();
    if (current.isNull() || makeTemplate == isTemplateIcon(current)) return;
    if (makeTemplate) {
        button.setProperty(templateSourceProperty, current);
        button.setIcon(templateIcon(current));
    } else {
        button.setIcon(button.property(templateSourceProperty).value<QIcon>());
        button.setProperty(templateSourceProperty, QVariant());
    }
}

bool isTemplate(const QAbstractButton& button) {
    return isTemplateIcon(button.icon());
}

void setTemplate(QLabel& imageView, bool makeTemplate) {
    if (imageView.pixmap().isNull() || makeTemplate == isTemplate(imageView)) return;
    if (makeTemplate) {
        imageView.setProperty(templateSourceProperty, imageView.pixmap());
        LabelTemplate::apply(imageView);
        LabelTemplate::watch(imageView);
    } else {
        imageView.setPixmap(imageView.property(templateSourceProperty).value<QPixmap>());
        imageView.setProperty(templateSourceProperty, QVariant());
        imageView.setProperty(templateKeyProperty, QVariant());
    }
}

bool isTemplate(const QLabel& imageView) {
    const QPixmap shown = imageView.pixmap();
    const QVariant key = imageView.property(templateKeyProperty);
    return !shown.isNull() && key.isValid() && key.toLongLong() == shown.cacheKey();
}

}  // namespace morlane
