#include "shell/HomeWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMoveEvent>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <utility>

#include "conversation/core/ChatToolBarActions.h"
#include "engine/ChatDefaultsKeys.h"
#include "platform/DesktopSession.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/WindowFocusWatch.h"
#include "shell/core/ScreenGeometry.h"

namespace morlane {

namespace {

// What the panel is asked and told about its showing and the focus; off
// unless QT_LOGGING_RULES="morlane.panel.debug=true".
Q_LOGGING_CATEGORY(panelLog, "morlane.panel", QtWarningMsg)

// A tool window where the window manager lets it place itself (X11). On a
// Wayland session the panel is an X window of XWayland, and the compositor's
// window manager (weston's) maps every X window at the corner of the work
// area whatever position it asks for; afterwards it lets normal windows and
// dialogs move themselves, but never a tool window. There the panel is a
// dialog, and moves itself to the middle of its screen once it is mapped.
Qt::WindowFlags panelFlags() {
    static const bool wayland = DesktopSession::current().wayland;
    return (wayland ? Qt::Dialog : Qt::Tool) | Qt::FramelessWindowHint;
}
// How long after mapping a move by the window manager is overruled.
constexpr int placementWatchMs = 1000;

}  // namespace

HomeWindow::HomeWindow(Defaults& defaults, NotificationCenter& notifications, Poster post,
                       QWidget* parent)
    : QWidget(parent, panelFlags()),
      defaults_(defaults),
      post_(std::move(post)),
      visibility_(defaults.get(ChatDefaultsKeys::pinWindow())) {
    setObjectName(QStringLiteral("homeWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    resize(defaultSize);
    if (visibility_.isFloating()) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    centreOnScreen();
    pinChanges_ =
        notifications.observe(ChatToolBarActions::pinChanges, [this] { applyPinSetting(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &HomeWindow::onApplicationStateChanged);
    focusWatch_ = std::make_unique<WindowFocusWatch>([this] { return quintptr(internalWinId()); },
                                                     [this] { onFocusGiven(); });
}

HomeWindow::~HomeWindow() = default;

void HomeWindow::setPage(QWidget* page) {
    if (page_ == page) return;
    delete page_;
    page_ = page;
    if (page) layout()->addWidget(page);
}

void HomeWindow::centreOnScreen() {
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!where) return;
    const QRect frame = where->geometry();
    const auto origin =
        centredOrigin({frame.x(), frame.y(), frame.width(), frame.height()}, {width(), height()});
    placement_ = QPoint(origin.x, origin.y);
    move(placement_);
}

void HomeWindow::handlePanelRequest(PanelRequest request) {
    qCDebug(panelLog) << "request" << int(request) << "displayed" << visibility_.isDisplayed()
                      << "visible" << isVisible() << "focus" << focusWidget() << "app focus"
                      << QApplication::focusWidget();
    if (visibility_.handle(request) == PanelVisibility::Step::hide) {
        if (isVisible()) focusWhenHidden_ = focusWidget();
        hide();
        return;
    }
    showPanel();
}

void HomeWindow::showPanel() {
    const bool wasHidden = !isVisible();
    if (wasHidden) {
        placement_ = pos();
        placing_ = true;
        // A window manager that respects the position sends no move; the
        // watch ends after the mapping has surely been handled.
        QTimer::singleShot(placementWatchMs, this, [this] { placing_ = false; });
    }
    show();
    raise();
    // The focus goes back where the user left it: news of the focus that
    // reached the hidden panel late may have moved it to its first field.
    if (wasHidden && focusWhenHidden_ && focusWhenHidden_->isVisible() &&
        isAncestorOf(focusWhenHidden_))
        focusWhenHidden_->setFocus(Qt::ActiveWindowFocusReason);
    qCDebug(panelLog) << "shown; focus" << focusWidget() << "kept" << focusWhenHidden_
                      << "app focus" << QApplication::focusWidget();
    activateWindow();
}

void HomeWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Some window managers (openbox) map a new window at 0,0 whatever it
    // asked for: it is moved back where it belongs, once.
    if (placing_ && pos() != placement_) {
        placing_ = false;
        move(placement_);
    }
}

void HomeWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        visibility_.activated();
}

void HomeWindow::closeEvent(QCloseEvent* event) {
    // Quitting closes every window first and is called off when one
    // refuses: only the window manager's close is turned into a hide.
    if (!event->spontaneous()) {
        visibility_.handle(PanelRequest::hide);
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    handlePanelRequest(PanelRequest::hide);
}

void HomeWindow::applyPinSetting() {
    visibility_.setPinned(defaults_.get(ChatDefaultsKeys::pinWindow()));
    const bool onTop = visibility_.isFloating();
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    // Told to the widget without telling the window system (which would
    // hide and map the window again), then changed on the mapped window in
    // place: its "above" state, nothing else.
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle()) window->setFlags(flags);
}

void HomeWindow::onFocusGiven() {
    qCDebug(panelLog) << "focus given; visible" << isVisible() << "active" << isActiveWindow();
    if (!isVisible()) return;
    visibility_.activated();
    // Hiding the panel made its widgets inactive, but when the focus comes
    // back before the toolkit saw it leave, the toolkit tells them nothing:
    // they are made active here, so the keys reach the focused field.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible() && !isActiveWindow() &&
                QGuiApplication::focusWindow() == windowHandle())
                QApplication::setActiveWindow(this);
        },
        Qt::QueuedConnection);
}

bool HomeWindow::event(QEvent* event) {
    if (event->type() == QEvent::WinIdChange) nativeWindowChanged();
    return QWidget::event(event);
}

// The first reply view to join the panel draws through OpenGL, and the
// toolkit then replaces the panel's native window by one that composes such
// views. The window manager hands the focus of the window that went to
// another of our windows (the settings, a dialog) and gives the new one
// none, so what the user typed next went nowhere: the new window asks for
// the focus itself, once it is mapped.
void HomeWindow::nativeWindowChanged() {
    QWindow* window = windowHandle();
    if (!internalWinId() || !window) return;
    window->removeEventFilter(this);
    window->installEventFilter(this);
}

bool HomeWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWindow*>(watched);
    if (window && event->type() == QEvent::PlatformSurface) {
        const auto change = static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType();
        if (change == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            regainFocus_ = isVisible() && QGuiApplication::focusWindow() == window;
            // The new window is mapped as a new one is: where the window
            // manager puts it, which may not be where the panel is.
            replacing_ = isVisible();
            if (replacing_) {
                placement_ = pos();
                placing_ = true;
            }
        }
    }
    if (window && window == windowHandle() && event->type() == QEvent::Expose &&
        window->isExposed() && std::exchange(replacing_, false)) {
        QTimer::singleShot(placementWatchMs, this, [this] { placing_ = false; });
    }
    if (window && window == windowHandle() && event->type() == QEvent::Expose &&
        window->isExposed() && regainFocus_) {
        qCDebug(panelLog) << "native window made anew; asking for the focus back";
        regainFocus_ = false;
        if (isVisible()) activateWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void HomeWindow::onApplicationStateChanged(Qt::ApplicationState state) {
    qCDebug(panelLog) << "application state" << state << "visible" << isVisible();
    if (state == Qt::ApplicationActive || !isVisible()) return;
    if (!visibility_.shouldHideOnDeactivation()) return;
    // News of a loss of focus from before the panel got it back is stale:
    // the X server says where the focus is now.
    if (focusWatch_->holdsFocus()) return;
    if (post_)
        post_(PanelRequest::hide);
    else
        handlePanelRequest(PanelRequest::hide);
}

}  // namespace morlane
