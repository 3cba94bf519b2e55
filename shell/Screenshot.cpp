#include "shell/Screenshot.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPixmap>
#include <QScreen>
#include <QThreadPool>
#include <filesystem>

#include "foundation/LocalizedText.h"
#include "foundation/Toaster.h"
#include "platform/qt/OffScreenWait.h"
#include "platform/qt/ScreenGrab.h"
#include "shell/ScreenshotOverlay.h"
#include "shell/core/ScreenshotFiles.h"

namespace morlane {

Screenshot::Screenshot(HotKeyBus& bus, Toaster& toaster, QString folder, QObject* parent)
    : QObject(parent), bus_(bus), toaster_(toaster), folder_(std::move(folder)) {}

Screenshot::~Screenshot() {
    for (const auto& overlay : overlays_)
        if (overlay) overlay->deleteLater();
}

std::vector<ScreenshotOverlay*> Screenshot::overlays() const {
    std::vector<ScreenshotOverlay*> live;
    for (const auto& overlay : overlays_)
        if (overlay) live.push_back(overlay);
    return live;
}

void Screenshot::takeScreenshot(UrlsCompletion completion) {
    if (completion_) {
        // One capture at a time; the later request gets nothing.
        if (completion) completion({});
        return;
    }
    completion_ = std::move(completion);
    // What is on screen is noted before the panel hides; the grab waits
    // until the desktop has taken the panel (and its frame) off the screen.
    auto* offScreen = new OffScreenWait(this);
    postHotKeyAction(HotKeyAction::hidePanel);
    offScreen->wait(offScreenLimitMs, [this, offScreen](bool) {
        offScreen->deleteLater();
        capture();
    });
}

void Screenshot::capture() {
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        finish({}, QStringLiteral("no screen"));
        return;
    }
    for (int i = 0; i < screens.size(); ++i) {
        const QImage image = grab_.grab(*screens[i]);
        if (image.isNull() || image.width() == 0) {
            for (const auto& overlay : overlays_)
                if (overlay) overlay->close();
            overlays_.clear();
            finish({}, QStringLiteral("the screen could not be read"));
            return;
        }
        const int number = i + 1;
        auto* overlay = new ScreenshotOverlay(
            screens[i], image,
            [this, number, image](QRect region) { picked(number, image, region); });
        overlays_.emplace_back(overlay);
    }
    for (const auto& overlay : overlays_) {
        overlay->show();
        overlay->raise();
        overlay->activateWindow();
    }
}

void Screenshot::picked(int screenNumber, const QImage& image, QRect region) {
    // One region is chosen; the other screens' overlays go.
    for (const auto& overlay : overlays_)
        if (overlay) overlay->close();
    overlays_.clear();
    if (region.isEmpty()) {
        finish({}, {});
        return;
    }
    write(screenNumber, image.copy(region));
}

void Screenshot::write(int screenNumber, QImage image) {
    const QString base = QDateTime::currentDateTime().toString(
        QStringLiteral("'Screen Shot' yyyy-MM-dd 'at' HH.mm.ss"));
    std::error_code error;
    const auto path =
        ScreenshotFiles::createFile(folder_.toStdString(), base.toStdString(), screenNumber, error);
    if (!path) {
        finish({}, QString::fromStdString(error.message()));
        return;
    }
    const QString file = QString::fromStdString(path->string());
    // Encoding a large shot takes far longer than a frame: off the main thread.
    QPointer<Screenshot> self(this);
    QThreadPool::globalInstance()->start([self, file, image = std::move(image)] {
        QImageWriter writer(file, "png");
        const bool written = writer.write(image);
        const QString reason = writer.errorString();
        if (!written) std::filesystem::remove(file.toStdString());
        QMetaObject::invokeMethod(
            qApp,
            [self, file, written, reason] {
                if (!self) return;
                if (written)
                    self->finish({QUrl::fromLocalFile(file)}, {});
                else
                    self->finish({}, reason);
            },
            Qt::QueuedConnection);
    });
}

void Screenshot::finish(const QList<QUrl>& urls, const QString& failure) {
    if (!failure.isEmpty())
        toaster_.show({Toaster::Kind::error, LocalizedText::screenshotFailed.value(),
                       failure.toStdString(), 3});
    if (auto completion = std::exchange(completion_, {})) completion(urls);
    postHotKeyAction(HotKeyAction::showPanel);
}

}  // namespace morlane
