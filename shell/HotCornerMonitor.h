#pragma once

#include <QObject>
#include <functional>

#include "platform/Cancellable.h"
#include "shell/core/HotCornerTracker.h"

namespace morlane {

class Defaults;
class NotificationCenter;
class RawPointerMotion;

// Calls `onAction` when the pointer enters the chosen corner of the primary
// screen. The choice is the "hotCorner" setting, read again on
// "NotificationHotCornerSettingChanges"; with `none` no pointer motion is
// asked of the X server at all. On a Wayland session no program may follow
// the pointer across the desktop (through XWayland only our own windows'
// share of it would be seen): the corner is off there, whatever is chosen.
// Main thread.
class HotCornerMonitor final : public QObject {
public:
    HotCornerMonitor(Defaults& defaults, NotificationCenter& notifications,
                     bool waylandSession = false, QObject* parent = nullptr);
    ~HotCornerMonitor() override;

    std::function<void()> onAction;

    CornerOption cornerOption() const { return tracker_.option(); }
    // Reads the setting again and starts or stops following the pointer.
    void reloadCornerOption();
    // Whether the pointer is being followed (false for `none`, on a Wayland
    // session, or without X11).
    bool isMonitoring() const;
    // Whether a corner can work on this session at all.
    bool isAvailable() const { return !waylandSession_; }

    // A move of the pointer to `where` (global position).
    void pointerMoved(QPoint where);

private:
    Defaults& defaults_;
    bool waylandSession_;
    HotCornerTracker tracker_;
    RawPointerMotion* motion_;
    Cancellable settingChanges_;
};

}  // namespace morlane
