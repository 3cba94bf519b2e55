#include "shell/AppStatusBar.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include "foundation/LocalizedText.h"
#include "platform/qt/GlobalShortcuts.h"
#include "shell/HotCornerMonitor.h"
#include "shell/core/HotKeyNames.h"
#include "ui-kit/ImageAsset.h"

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
    // The tray's own colours are unknown (a dark panel in a light theme is
    // common), so the icon brings its own: a deep fill that reads on light
    // trays inside a white edge that reads on dark ones.
    statusItem_->setIcon(loadImageAsset("icon-status-item"));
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
    // the global hot key of the first one is the hot-key part's, shown once
    // it is known (`followPanelKeys`).
    openEntry_ = addEntry("openMorlane", LocalizedText::openMorlane, actions_.showPanel);
    menu_->addSeparator();
    addEntry("showSetting", LocalizedText::settings, actions_.showSettings)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addEntry("checkForUpdates", LocalizedText::checkForUpdate, actions_.checkForUpdates);
    addEntry("feedback", LocalizedText::feedback, actions_.sendFeedback);
    menu_->addSeparator();
    addEntry("quit", LocalizedText::quit, actions_.quit)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void AppStatusBar::followPanelKeys(GlobalShortcuts& shortcuts) {
    const auto toggle = hotKeyName(HotKeyAction::togglePanel);
    const QString name = QString::fromUtf8(toggle.data(), qsizetype(toggle.size()));
    connect(&shortcuts, &GlobalShortcuts::keysChanged, this,
            [this, &shortcuts, name](const QString& changed) {
                if (changed == name) showPanelKeys(shortcuts, name);
            });
    connect(&shortcuts, &GlobalShortcuts::portalChanged, this,
            [this, &shortcuts, name] { showPanelKeys(shortcuts, name); });
    showPanelKeys(shortcuts, name);
}

// Keys another program holds do nothing, so they are not offered; under the
// portal the desktop's own keys count; where no keys can reach us at all
// the user's choice is still shown (it is what acts once they can).
void AppStatusBar::showPanelKeys(const GlobalShortcuts& shortcuts, const QString& name) {
    QKeySequence keys;
    switch (shortcuts.route()) {
        case GlobalShortcuts::Route::x11:
            if (shortcuts.isActive(name)) keys = shortcuts.shortcut(name);
            break;
        case GlobalShortcuts::Route::portal:
            keys = QKeySequence::fromString(shortcuts.trigger(name), QKeySequence::PortableText);
            break;
        case GlobalShortcuts::Route::none:
            keys = shortcuts.shortcut(name);
            break;
    }
    openEntry_->setShortcut(keys);
}

}  // namespace morlane
