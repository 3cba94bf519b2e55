#include "shell/HotCornerMonitor.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/NotificationCenter.h"
#include "platform/qt/RawPointerMotion.h"
#include "shell/core/SettingsNotifications.h"
#include "shell/core/ShellDefaultsKeys.h"

namespace morlane {

HotCornerMonitor::HotCornerMonitor(Defaults& defaults, NotificationCenter& notifications,
                                   bool waylandSession, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      waylandSession_(waylandSession),
      motion_(new RawPointerMotion(this)) {
    connect(motion_, &RawPointerMotion::pointerMoved, this, &HotCornerMonitor::pointerMoved);
    settingChanges_ = notifications.observe(SettingsNotifications::hotCornerSettingChanges,
                                            [this] { reloadCornerOption(); });
    reloadCornerOption();
}

HotCornerMonitor::~HotCornerMonitor() = default;

void HotCornerMonitor::reloadCornerOption() {
    // The stored choice stays for an X11 session on this machine; here the
    // tracker acts on none.
    tracker_.setOption(waylandSession_ ? CornerOption::none
                                       : ShellDefaultsKeys::hotCornerOption(defaults_));
    if (tracker_.option() == CornerOption::none)
        motion_->stop();
    else
        motion_->start();
}

bool HotCornerMonitor::isMonitoring() const {
    return motion_->isRunning();
}

void HotCornerMonitor::pointerMoved(QPoint where) {
    const auto* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect frame = screen->geometry();
    const ScreenRect rect{frame.x(), frame.y(), frame.width(), frame.height()};
    if (tracker_.pointerMoved({where.x(), where.y()}, rect) && onAction) onAction();
}

}  // namespace morlane
