#include "ui-kit/toast/ToastHostingView.h"

#include <QEvent>
#include <QPainterPath>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/Scheduler.h"
#include "platform/qt/X11WindowState.h"
#include "ui-kit/toast/AlertToastView.h"
#include "ui-kit/toast/ToastSprings.h"
#include "ui-kit/toast/ToastTransition.h"

namespace morlane {

namespace {

using ModeKind = AlertToast::DisplayMode::Kind;

// A tool window is kept above the window it belongs to and out of the task
// bar; it must never take the focus from the panel, which hides when it
// loses it.
constexpr Qt::WindowFlags kWindowFlags = Qt::Tool | Qt::FramelessWindowHint |
                                         Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                                         Qt::NoDropShadowWindowHint;

QRegion roundedRegion(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

// Where a toast of `size` rests over a host of `host`, its card `card`
// inside it: alert centred, HUD at the top, banner at the bottom, each
// `offsetY` further down.
QRect restingPlace(const AlertToastView& toast, QSize host, double offsetY) {
    const QSize size = toast.size();
    const QRect card = toast.toastLayout().card;
    const int x = (host.width() - size.width()) / 2;
    const int down = static_cast<int>(std::lround(offsetY));
    switch (toast.toast().displayMode.kind) {
        case ModeKind::alert:
            return {QPoint(x, (host.height() - size.height()) / 2 + down), size};
        case ModeKind::hud:
            return {QPoint(x, down - card.top()), size};
        case ModeKind::banner:
            return {QPoint(x, host.height() - size.height() + down), size};
    }
    return {};
}

}  // namespace

ToastHostingView::ToastHostingView(QWidget& host, ToastViewModel& model, Scheduler& scheduler,
                                   std::function<void(ToastHostingView*)> complete)
    // A window of its own, not a child of the host's: the host's window
    // composes web views through OpenGL, and a child window of it was drawn
    // the same way though its surface is none for OpenGL, so the toast
    // stayed an unpainted (black) card. It follows the host by hand, stays
    // above it as its transient, and goes with it.
    : QWidget(nullptr, kWindowFlags),
      host_(&host),
      model_(model),
      complete_(std::move(complete)),
      animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("toastHostingView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    followHost();
    host.installEventFilter(this);
    if (host.window() != &host) host.window()->installEventFilter(this);
    // The window's state is asked for again once the window is on screen.
    winId();
    if (QWindow* handle = windowHandle()) {
        handle->installEventFilter(this);
        if (host.window()->windowHandle())
            handle->setTransientParent(host.window()->windowHandle());
    }
    // At once, as a child window would go: nothing is left pointing at it.
    connect(&host, &QObject::destroyed, this, [this] { delete this; });
    updateMask();
    if (!model_.configuration.alertStyle.backgroundColor)
        backdrop_ = BlurView(host.grab().toImage());

    modifier_ = std::make_unique<AlertToastModifier>(
        scheduler, AlertToastModifier::Setup{
                       .isPresenting = {.get = [this] { return model_.showToast.value(); },
                                        .set = [this](bool value) { model_.showToast.set(value); }},
                       .duration = model_.configuration.duration,
                       .tapToDismiss = true,
                       .alert =
                           [this] {
                               const auto& configuration = model_.configuration;
                               return AlertToastModifier::Traits{
                                   .loading = configuration.alertType.kind ==
                                              AlertToast::AlertType::Kind::loading,
                                   .buttonDismiss =
                                       configuration.dismissMode == AlertToast::DismissMode::button,
                                   .hud = configuration.displayMode.kind == ModeKind::hud};
                           },
                       .completion = [this] { complete_(this); }});

    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyAmount(value.toReal()); });
    connect(animation_, &QVariantAnimation::finished, this, [this] { transitionEnded(); });
    subscription_ = model_.showToast.subscribe([this](bool value) { presentingChanged(value); });
}

ToastHostingView::~ToastHostingView() {
    retire();
}

void ToastHostingView::retire() {
    subscription_.cancel();
    animation_->stop();
    // Its pending dismissal goes with it: it never reaches the next toast.
    modifier_->stop();
}

bool ToastHostingView::isTransitioning() const {
    return animation_->state() == QAbstractAnimation::Running;
}

void ToastHostingView::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        keepOutOfTaskbar(winId());
        stateAsked_ = false;
    }
    QWidget::showEvent(event);
    // Some window managers put a newly mapped window at the screen's
    // corner: it is placed again once shown.
    followHost();
    modifier_->appeared();
}

void ToastHostingView::followHost() {
    if (!host_) return;
    const QRect place(host_->mapToGlobal(QPoint(0, 0)), host_->size());
    if (geometry() == place) return;
    const bool resized = place.size() != size();
    setGeometry(place);
    if (resized && toast_ && !isTransitioning()) {
        toast_->setGeometry(restingPlace(*toast_, size(), model_.configuration.offsetY));
        updateMask();
    }
}

// The host's window hiding (the panel going away) takes the toast with it;
// it comes back with the window while it is still presented.
bool ToastHostingView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && !stateAsked_ &&
        windowHandle()->isExposed()) {
        stateAsked_ = true;
        keepOutOfTaskbar(winId());
    }
    if (watched == host_ || (host_ && watched == host_->window())) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                followHost();
                break;
            case QEvent::Hide:
                if (watched == host_->window()) hide();
                break;
            case QEvent::Show:
                if (watched == host_->window() && presenting_ && !removing_) show();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

AlertToast ToastHostingView::alert() const {
    const auto& configuration = model_.configuration;
    return {.displayMode = configuration.displayMode,
            .dismissMode = configuration.dismissMode,
            .type = configuration.alertType,
            .title = configuration.title,
            .subTitle = configuration.subTitle,
            .style = configuration.alertStyle};
}

void ToastHostingView::presentingChanged(bool presenting) {
    if (presenting == presenting_) return;
    presenting_ = presenting;
    if (presenting) {
        insert();
    } else {
        remove();
    }
    modifier_->presentingChanged(presenting);
}

void ToastHostingView::insert() {
    if (!toast_) {
        toast_ =
            new AlertToastView(alert(), width(), backdrop_.isEmpty() ? nullptr : &backdrop_, this);
        toast_->setGeometry(restingPlace(*toast_, size(), model_.configuration.offsetY));
        transition_ =
            new ToastTransition(toast_->toast().displayMode, toast_->geometry(), size(), toast_);
        toast_->setGraphicsEffect(transition_);
        connect(toast_, &AlertToastView::tapped, this, [this] { modifier_->tapped(); });
        toast_->show();
    }
    removing_ = false;
    const ToastSpring& spring =
        toast_->toast().displayMode.kind == ModeKind::banner ? bannerSpring() : smoothSpring();
    animation_->stop();
    animation_->setEasingCurve(spring.curve);
    animation_->setDuration(spring.milliseconds);
    animation_->setStartValue(transition_->amount());
    animation_->setEndValue(1.0);
    applyAmount(transition_->amount());
    animation_->start();
}

void ToastHostingView::remove() {
    if (!toast_) {
        transitionEnded();
        return;
    }
    removing_ = true;
    const ToastSpring& spring =
        toast_->toast().displayMode.kind == ModeKind::banner ? bannerSpring() : smoothSpring();
    animation_->stop();
    animation_->setEasingCurve(spring.curve);
    animation_->setDuration(spring.milliseconds);
    animation_->setStartValue(transition_->amount());
    animation_->setEndValue(0.0);
    animation_->start();
}

void ToastHostingView::applyAmount(qreal amount) {
    if (!transition_) return;
    transition_->setAmount(amount, removing_);
    updateMask();
}

void ToastHostingView::updateMask() {
    if (!toast_) {
        // An empty mask would be no mask at all: this one, outside the
        // view, leaves nothing to draw or to click.
        setMask(QRegion(-1, -1, 1, 1));
        return;
    }
    // While it moves, the card is where the transition draws it, scaled as
    // it is drawn.
    const QRectF drawn = isTransitioning() || removing_
                             ? transition_->drawnRect(transition_->amount(), removing_)
                             : QRectF(toast_->geometry());
    const qreal scale = toast_->width() > 0 ? drawn.width() / toast_->width() : 1.0;
    const QRectF card = toast_->toastLayout().card;
    const QRectF shown(drawn.topLeft() + card.topLeft() * scale, card.size() * scale);
    // A pixel inside the card's smoothed edge: without a compositor the
    // window's half-transparent pixels show dark.
    setMask(roundedRegion(shown.adjusted(1, 1, -1, -1),
                          std::max<qreal>(0, toast_->toastLayout().cornerRadius * scale - 1)));
}

void ToastHostingView::transitionEnded() {
    if (!removing_ && presenting_) {
        updateMask();
        return;
    }
    if (toast_) {
        toast_->hide();
        toast_->deleteLater();
        toast_ = nullptr;
        transition_ = nullptr;
    }
    updateMask();
    modifier_->removalEnded();
}

}  // namespace morlane
