/*
 * Plays the chosen animation in a widget that is hidden while idle. Starting builds a tree of
 * layers and restarts a clock; a looping ticker then requests repaints, and each paint evaluates
 * the tree at the clock's time and draws the resulting states. The ticker runs only while the view
 * is both animating and visible, a condition checked again on start, stop, show and hide.
 */
#include "ui-kit/indicator/ZelActivityIndicatorView.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "ui-kit/indicator/IndicatorPainter.h"

namespace morlane {

ZelActivityIndicatorView::ZelActivityIndicatorView(QWidget* parent)
    : QWidget(parent), ticker_(new QVariantAnimation(this)) {
    setUpTicker();
    // An explicit hide keeps Qt from showing this child along with its parent; startAnimating does
    // that instead.
    hide();
}

ZelActivityIndicatorView::ZelActivityIndicatorView(const QRect& frame,
                                                   std::optional<ZelActivityIndicatorType> type,
                                                   std::optional<QColor> color,
                                                   std::optional<double> padding, QWidget* parent)
    : QWidget(parent),
      type_(type.value_or(defaultType)),
      color_(color.value_or(defaultColor())),
      padding_(padding.value_or(defaultPadding)),
      ticker_(new QVariantAnimation(this)) {
    setGeometry(frame);
    setUpTicker();
    hide();
}

// The ticker only asks for frames; what they show comes from the clock.
void ZelActivityIndicatorView::setUpTicker() {
    ticker_->setStartValue(0.0);
    ticker_->setEndValue(1.0);
    ticker_->setDuration(1000);
    ticker_->setLoopCount(-1);
    connect(ticker_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QString ZelActivityIndicatorView::typeName() const {
    return caseName(type_);
}

void ZelActivityIndicatorView::setTypeName(const QString& name) {
    if (const auto type = indicatorTypeNamed(name)) type_ = *type;
}

void ZelActivityIndicatorView::startAnimating() {
    show();
    isAnimating_ = true;
    setUpAnimation();
    // Needed although show() may already have raised showEvent: on a first start that event came
    // while isAnimating_ was still false, so it left the ticker stopped.
    updateTicking();
    update();
}

void ZelActivityIndicatorView::stopAnimating() {
    hide();
    isAnimating_ = false;
    scene_.sublayers.clear();
    updateTicking();
}

QSize ZelActivityIndicatorView::sizeHint() const {
    return size();
}

void ZelActivityIndicatorView::setUpAnimation() {
    // The padding comes off each side once, and the sizes count as
    // magnitudes; the layers centre themselves in the whole view.
    const double width = std::abs(this->width() - padding_);
    const double height = std::abs(this->height() - padding_);
    // The animation gets a square fitted to the shorter side: a 40 by 30 view with padding 10
    // gives 30 and 20, so the side is 20.
    side_ = std::min(width, height);
    // A fresh root drops the layers of an earlier start, which would otherwise pile up.
    scene_ = IndicatorLayer();
    scene_.frame = QRectF(0, 0, this->width(), this->height());
    // The animation object lives only for this statement, so whatever playback needs must end up
    // in the scene.
    createAnimation(type_)->setUpAnimation(scene_, QSizeF(side_, side_), color_);
    clock_.start();
}

void ZelActivityIndicatorView::updateTicking() {
    const bool wanted = isAnimating_ && isVisible();
    // Checking the state first leaves a running ticker alone, so repeated calls do no harm.
    if (wanted && ticker_->state() != QAbstractAnimation::Running) {
        ticker_->start();
    } else if (!wanted && ticker_->state() != QAbstractAnimation::Stopped) {
        ticker_->stop();
    }
}

void ZelActivityIndicatorView::paintEvent(QPaintEvent*) {
    if (!isAnimating_ || side_ <= 0) return;
    evaluateScene(scene_, double(clock_.nsecsElapsed()) / 1e9, states_);
    QPainter painter(this);
    // The layers stand on the view's bottom edge (y points up), also after a
    // resize.
    painter_.paint(painter, states_, height());
}

void ZelActivityIndicatorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTicking();
}

void ZelActivityIndicatorView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTicking();
}

}  // namespace morlane
