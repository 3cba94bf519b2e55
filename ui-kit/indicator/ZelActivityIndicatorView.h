#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QWidget>
#include <optional>
#include <vector>

#include "ui-kit/indicator/IndicatorEvaluator.h"
#include "ui-kit/indicator/IndicatorLayer.h"
#include "ui-kit/indicator/IndicatorPainter.h"
#include "ui-kit/indicator/ZelActivityIndicatorType.h"

class QVariantAnimation;

namespace morlane {

// A busy indicator playing one of the 32 animations. Hidden until started;
// type, colour and padding take effect at the next start. It repaints only
// while it runs and is on screen, and keeps its phase across pauses: time is
// read from a monotonic clock started with the animation.
class ZelActivityIndicatorView : public QWidget {
    Q_OBJECT
    // What a form sets on the view.
    Q_PROPERTY(QString typeName READ typeName WRITE setTypeName)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(double padding READ padding WRITE setPadding)
    Q_PROPERTY(bool isAnimating READ isAnimating)

public:
    static constexpr ZelActivityIndicatorType defaultType = ZelActivityIndicatorType::blank;
    static QColor defaultColor() { return QColor(Qt::white); }
    static constexpr double defaultPadding = 0;

    // The form-built view: the shared defaults, set afterwards through the
    // properties.
    explicit ZelActivityIndicatorView(QWidget* parent = nullptr);
    ZelActivityIndicatorView(const QRect& frame, std::optional<ZelActivityIndicatorType> type,
                             std::optional<QColor> color, std::optional<double> padding,
                             QWidget* parent = nullptr);

    ZelActivityIndicatorType type() const { return type_; }
    void setType(ZelActivityIndicatorType type) { type_ = type; }
    // The type's case name; setting a name that matches no type (ignoring
    // letter case, whole names only) keeps the type.
    QString typeName() const;
    void setTypeName(const QString& name);
    QColor color() const { return color_; }
    void setColor(const QColor& color) { color_ = color; }
    double padding() const { return padding_; }
    void setPadding(double padding) { padding_ = padding; }
    bool isAnimating() const { return isAnimating_; }

    // Shows the view and (re)builds the animation from its start.
    void startAnimating();
    // Hides the view and drops the animation's layers.
    void stopAnimating();

    // The current size, as the view has no size of its own.
    QSize sizeHint() const override;

    // The layers the running animation draws (the root is the view's area).
    const IndicatorLayer& scene() const { return scene_; }
    // The side of the square the animation was built for.
    double animationSide() const { return side_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setUpTicker();
    void setUpAnimation();
    void updateTicking();

    ZelActivityIndicatorType type_ = defaultType;
    QColor color_ = defaultColor();
    double padding_ = defaultPadding;
    bool isAnimating_ = false;

    IndicatorLayer scene_;
    double side_ = 0;
    QElapsedTimer clock_;
    QVariantAnimation* ticker_;
    std::vector<LayerState> states_;
    IndicatorPainter painter_;
};

}  // namespace morlane
