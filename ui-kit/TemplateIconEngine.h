#pragma once

#include <QIcon>
#include <QIconEngine>

namespace morlane {

// Draws the shape of another icon in the palette's text colour, read at each
// paint, so one icon serves light and dark and enabled and disabled states.
class TemplateIconEngine final : public QIconEngine {
public:
    explicit TemplateIconEngine(QIcon shape) : shape_(std::move(shape)) {}

    // The name every template icon answers to (QIcon::name()), which is how
    // a template icon is told from others.
    static QString marker();

    const QIcon& shape() const { return shape_; }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QString iconName() override;
    bool isNull() override;
    QIconEngine* clone() const override;

private:
    QIcon shape_;
};

}  // namespace morlane
