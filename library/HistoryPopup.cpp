#include "library/HistoryPopup.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "library/core/HistoryPlacement.h"

namespace morlane {

namespace {

ScreenRect screenRect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

}  // namespace

HistoryPopup::HistoryPopup(ChatHistoryView::Services services, QWidget* parent)
    : QWidget(parent, Qt::Popup) {
    setObjectName(QStringLiteral("historyPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(popupWidth, popupHeight);
    view_ = new ChatHistoryView(std::move(services), this);
    auto* layout = new QVBoxLayout(this);
    // A hairline around the list sets it off from the panel under it.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(view_);
    // A choice closes the pop-up at once.
    view_->onSelection = [this] { close(); };
    // Opened from the keyboard or not, the arrows and Return work in it at
    // once.
    setFocusProxy(view_);
}

void HistoryPopup::placeFor(const QWidget& button) {
    const QPoint topLeft = button.mapToGlobal(QPoint(0, 0));
    QScreen* screen = button.screen() ? button.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(topLeft, QSize(1, 1));
    const auto placed = historyPopupPlacement(screenRect(QRect(topLeft, button.size())),
                                              screenRect(area), popupWidth, popupHeight);
    move(placed.x, placed.y);
}

void HistoryPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

QPointer<HistoryPopup> HistoryPopup::showFor(QWidget& button, ChatHistoryView::Services services) {
    auto* popup = new HistoryPopup(std::move(services), button.window());
    popup->placeFor(button);
    popup->show();
    popup->setFocus(Qt::PopupFocusReason);
    return popup;
}

}  // namespace morlane
