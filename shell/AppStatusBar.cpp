#include "shell/AppStatusBar.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include "shell/HotCornerMonitor.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/core/LocalizedText.h"

namespace morlane {

AppStatusBar::AppStatusBar(Actions actions, HotCornerMonitor* monitor, QObject* parent)
    : QObject(parent),
      actions_(std::move(actions)),
      monitor_(monitor),
      menu_(new QMenu),
      statusItem_(new QSystemTrayIcon(this)) {
    menu_->setObjectName(QStringLiteral("statusMenu"));
    buildMenu();
    statusItem_->setObjectName(QStringLiteral("mainStatusItem"));
    statusItem_->setIcon(templateIcon(loadImageAsset("icon-menu-logo")));
    statusItem_->setToolTip(QStringLiteral("Morlane"));
    statusItem_->setContextMenu(menu_);
    // Any click opens the menu, as the right click already does.
    connect(statusItem_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason != QSystemTrayIcon::Context) menu_->popup(QCursor::pos());
            });
    statusItem_->show();
    if (monitor_) {
        monitor_->onAction = [show = actions_.showPanel] {
            if (show) show();
        };
    }
}

AppStatusBar::~AppStatusBar() {
    statusItem_->setContextMenu(nullptr);
    delete menu_;
}

bool AppStatusBar::hasTray() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QAction* AppStatusBar::addEntry(const char* name, const std::string& title,
                                const std::function<void()>& action) {
    auto* entry = menu_->addAction(QString::fromStdString(title));
    entry->setObjectName(QString::fromLatin1(name));
    connect(entry, &QAction::triggered, this, [action] {
        if (action) action();
    });
    entry->setVisible(static_cast<bool>(action));
    return entry;
}

void AppStatusBar::buildMenu() {
    // The keys are shown beside the entries and act while the menu is open;
    // the global hot key of the first one is the hot-key part's.
    addEntry("openMorlane", LocalizedText::openMorlane, actions_.showPanel)
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Space));
    menu_->addSeparator();
    addEntry("showSetting", LocalizedText::settings, actions_.showSettings)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addEntry("checkForUpdates", LocalizedText::checkForUpdate, actions_.checkForUpdates);
    addEntry("feedback", LocalizedText::feedback, actions_.sendFeedback);
    menu_->addSeparator();
    addEntry("quit", LocalizedText::quit, actions_.quit)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

}  // namespace morlane
