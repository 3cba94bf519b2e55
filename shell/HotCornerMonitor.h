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
// asked of the X server at all. Main thread.
class HotCornerMonitor final : public QObject {
public:
    HotCornerMonitor(Defaults& defaults, NotificationCenter& notifications,
                     QObject* parent = nullptr);
    ~HotCornerMonitor() override;

    std::function<void()> onAction;

    CornerOption cornerOption() const { return tracker_.option(); }
    // Reads the setting again and starts or stops following the pointer.
    void reloadCornerOption();
    // Whether the pointer is being followed (false for `none`, or without X11).
    bool isMonitoring() const;

    // A move of the pointer to `where` (global position).
    void pointerMoved(QPoint where);

private:
    Defaults& defaults_;
    HotCornerTracker tracker_;
    RawPointerMotion* motion_;
    Cancellable settingChanges_;
};

}  // namespace morlane
