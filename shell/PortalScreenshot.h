#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <chrono>

#include "conversation/FilePicking.h"
#include "platform/qt/PortalRequest.h"
#include "shell/core/HotKeyBus.h"

namespace morlane {

class Toaster;

// Screenshots on a Wayland session, where no program may read the screen
// itself: the desktop's Screenshot portal asks the user what to share, and
// the file it returns is copied into the screenshot folder under the same
// names as on X11. The panel is hidden while the desktop asks and shown
// again afterwards. A cancel hands over nothing, quietly; a failure, or a
// portal that stays silent past the limit, is an error toast saying so.
class PortalScreenshot final : public QObject, public ScreenshotTaking, public HotKeyPublisher {
public:
    PortalScreenshot(HotKeyBus& bus, Toaster& toaster, QString folder, QDBusConnection portalBus,
                     std::chrono::milliseconds answerLimit = PortalRequest::defaultLimit,
                     QObject* parent = nullptr);

    HotKeyBus& eventBus() const override { return bus_; }
    void takeScreenshot(UrlsCompletion completion) override;

private:
    void answered(const PortalRequest::Result& result);
    QString copyIntoFolder(const QString& source, QString& failure) const;
    void finish(const QList<QUrl>& urls, const QString& failure);

    HotKeyBus& bus_;
    Toaster& toaster_;
    QString folder_;
    QDBusConnection portalBus_;
    std::chrono::milliseconds limit_;
    UrlsCompletion completion_;
};

}  // namespace morlane
