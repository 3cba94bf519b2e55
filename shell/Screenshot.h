#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "conversation/FilePicking.h"
#include "platform/qt/ScreenGrab.h"
#include "shell/core/HotKeyBus.h"

namespace morlane {

class Toaster;
class ScreenshotOverlay;

// Takes a screenshot for the input bar: hides the panel, freezes every
// screen, lets the user drag a region on one of them (Esc cancels), writes
// it as a PNG off the main thread and shows the panel again. Failures (no
// screen, an empty grab, a folder that cannot be written) show the panel
// again with an error toast; a cancel hands over an empty list quietly.
class Screenshot final : public QObject, public ScreenshotTaking, public HotKeyPublisher {
    Q_OBJECT

public:
    // `folder`: where the files go (ScreenshotFiles::folder() in the app).
    Screenshot(HotKeyBus& bus, Toaster& toaster, QString folder, QObject* parent = nullptr);
    ~Screenshot() override;

    HotKeyBus& eventBus() const override { return bus_; }

    void takeScreenshot(UrlsCompletion completion) override;

    // The overlays of the capture in progress (tests drag on them).
    std::vector<ScreenshotOverlay*> overlays() const;

    // The longest wait for the hidden panel to leave the screen before the
    // grab (a window manager that does not answer).
    static constexpr int offScreenLimitMs = 1000;

private:
    void capture();
    void picked(int screenNumber, const QImage& image, QRect region);
    void write(int screenNumber, QImage image);
    void finish(const QList<QUrl>& urls, const QString& failure);

    HotKeyBus& bus_;
    Toaster& toaster_;
    QString folder_;
    UrlsCompletion completion_;
    std::vector<QPointer<ScreenshotOverlay>> overlays_;
    // Kept between captures: mapping a fresh shared segment for a large
    // screen costs far more than the grab through one already mapped. It
    // holds the largest screen's pixels once a screenshot has been taken.
    ScreenGrab grab_;
};

}  // namespace morlane
