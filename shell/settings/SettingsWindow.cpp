/*
 * Shows a list of panes as toolbar buttons above a stack of their views. The constructor gives
 * each pane the same index in panes_, in the action group and in the stack, and selectPane relies
 * on that to switch them together. Showing a pane by identifier selects it and then goes through
 * the plain show, which centres the window. The event handler centres it once more when the size
 * of the frame becomes known.
 */
#include "shell/settings/SettingsWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace morlane {

SettingsWindow::SettingsWindow(std::vector<SettingsPane*> panes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      panes_(std::move(panes)),
      toolbar_(new QToolBar(this)),
      actions_(new QActionGroup(this)),
      stack_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("settingsWindow"));
    toolbar_->setObjectName(QStringLiteral("settingsToolbar"));
    stack_->setObjectName(QStringLiteral("settingsPanes"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(24, 24));
    actions_->setExclusive(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Ties the window to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(toolbar_);
    layout->addWidget(stack_);

    for (std::size_t i = 0; i < panes_.size(); ++i) {
        SettingsPane* pane = panes_[i];
        QAction* action = toolbar_->addAction(pane->toolbarItemIcon(), pane->paneTitle());
        action->setObjectName(pane->paneIdentifier());
        action->setCheckable(true);
        action->setToolTip(pane->toolbarItemDescription());
        actions_->addAction(action);
        // The tool button is an object apart from its action, so it needs its own name and
        // accessible name.
        if (QWidget* button = toolbar_->widgetForAction(action)) {
            button->setObjectName(pane->paneIdentifier() + QStringLiteral("Button"));
            button->setAccessibleName(pane->toolbarItemDescription());
        }
        stack_->addWidget(pane->paneView());
        connect(action, &QAction::triggered, this, [this, i] { selectPane(i); });
    }
    toolbar_->setVisible(panes_.size() > 1);
    if (!panes_.empty()) selectPane(0);
}

void SettingsWindow::selectPane(std::size_t index) {
    // Every pane counts for the stack's size, hidden or not: one size for all.
    stack_->setCurrentIndex(static_cast<int>(index));
    // setChecked does not emit triggered, so this cannot call selectPane again through the
    // action's connection.
    actions_->actions().at(static_cast<int>(index))->setChecked(true);
    setWindowTitle(panes_[index]->paneTitle());
    adjustSize();
}

QString SettingsWindow::currentPaneIdentifier() const {
    const int index = stack_->currentIndex();
    // A stack without pages has index -1, which gives an empty identifier here.
    return index < 0 ? QString() : panes_[static_cast<std::size_t>(index)]->paneIdentifier();
}

void SettingsWindow::show() {
    centreOnAnchorScreen();
    QWidget::show();
    // Again once mapped: the window manager may place a new window itself.
    centreOnAnchorScreen();
    // Equal sizes mean no title bar has been reported yet, so the event handler waits for a move
    // at which they differ.
    awaitingFrame_ = frameGeometry().size() == size();
    raise();
    activateWindow();
}

bool SettingsWindow::event(QEvent* event) {
    // The title bar arrives after mapping and moves the window down by it.
    if (event->type() == QEvent::Move && awaitingFrame_ && frameGeometry().size() != size()) {
        // Cleared before centring, because the move made there can send another Move event to this
        // handler.
        awaitingFrame_ = false;
        centreOnAnchorScreen();
    }
    return QWidget::event(event);
}

void SettingsWindow::centreOnAnchorScreen() {
    adjustSize();
    QWidget* anchor = anchor_ ? anchor_() : nullptr;
    // screenAt gives null when the pointer is on no screen; the primary screen is tried next, and
    // without one the window stays where it is.
    QScreen* screen = anchor ? anchor->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize frame = frameGeometry().size().expandedTo(size());
    // Larger than the screen: its top left stays on it, with the title bar.
    const int x = area.left() + std::max(0, (area.width() - frame.width()) / 2);
    // On an area 1000 high a frame of 600 starts 200 below its top; a frame of 1200 would give
    // -100, which max turns into 0.
    const int y = area.top() + std::max(0, (area.height() - frame.height()) / 2);
    move(x, y);
}

void SettingsWindow::show(const QString& paneIdentifier) {
    for (std::size_t i = 0; i < panes_.size(); ++i) {
        if (panes_[i]->paneIdentifier() == paneIdentifier) selectPane(i);
    }
    show();
}

}  // namespace morlane
