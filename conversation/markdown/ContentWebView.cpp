#include "conversation/markdown/ContentWebView.h"

#include <QApplication>
#include <QWheelEvent>

namespace morlane {

ContentWebView::ContentWebView(QWidget* parent) : QWebEngineView(parent) {
    // The page's own menu (reload, view source, …) has no place in a reply.
    setContextMenuPolicy(Qt::NoContextMenu);
}

// The engine makes its render widget when a page first shows, and again
// after a renderer has gone, so the filter follows the focus proxy.
bool ContentWebView::event(QEvent* event) {
    const bool handled = QWebEngineView::event(event);
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished ||
        event->type() == QEvent::Show) {
        watchFocusProxy();
    }
    return handled;
}

void ContentWebView::watchFocusProxy() {
    QWidget* proxy = focusProxy();
    if (proxy == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = proxy;
    if (watched_) watched_->installEventFilter(this);
}

bool ContentWebView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_ && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta =
            wheel->angleDelta().isNull() ? wheel->pixelDelta() : wheel->angleDelta();
        if (routeWheel(directions, delta.x(), delta.y()) == WheelTarget::enclosingList) {
            passOn(*wheel);
            return true;
        }
    }
    return QWebEngineView::eventFilter(watched, event);
}

// Events sent from code do not travel up the parents by themselves: each
// ancestor is offered a copy until one takes it.
void ContentWebView::passOn(const QWheelEvent& wheel) {
    const QPointF global = wheel.globalPosition();
    QWidget* reply = parentWidget();
    for (QWidget* w = reply ? reply->parentWidget() : nullptr; w; w = w->parentWidget()) {
        QWheelEvent copy(w->mapFromGlobal(global), global, wheel.pixelDelta(), wheel.angleDelta(),
                         wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted(),
                         wheel.source(), wheel.pointingDevice());
        copy.setAccepted(false);
        QApplication::sendEvent(w, &copy);
        if (copy.isAccepted() || w->isWindow()) return;
    }
}

}  // namespace morlane
