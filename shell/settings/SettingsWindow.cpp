#include "shell/settings/SettingsWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace morlane {

SettingsWindow::SettingsWindow(std::vector<SettingsPane*> panes, QWidget* parent)
    : QWidget(parent, Qt::Window),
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
    // Only the shown pane counts for the window's size, so the window fits
    // each pane as it comes up.
    for (int i = 0; i < stack_->count(); ++i) {
        const bool current = static_cast<std::size_t>(i) == index;
        stack_->widget(i)->setSizePolicy(current ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                         current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    stack_->setCurrentIndex(static_cast<int>(index));
    actions_->actions().at(static_cast<int>(index))->setChecked(true);
    setWindowTitle(panes_[index]->paneTitle());
    adjustSize();
}

QString SettingsWindow::currentPaneIdentifier() const {
    const int index = stack_->currentIndex();
    return index < 0 ? QString() : panes_[static_cast<std::size_t>(index)]->paneIdentifier();
}

void SettingsWindow::show() {
    QWidget::show();
    raise();
    activateWindow();
}

void SettingsWindow::show(const QString& paneIdentifier) {
    for (std::size_t i = 0; i < panes_.size(); ++i) {
        if (panes_[i]->paneIdentifier() == paneIdentifier) selectPane(i);
    }
    show();
}

}  // namespace morlane
