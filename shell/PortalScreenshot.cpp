#include "shell/PortalScreenshot.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>
#include <filesystem>

#include "foundation/LocalizedText.h"
#include "foundation/Toaster.h"
#include "shell/core/ScreenshotFiles.h"

namespace morlane {

namespace {

const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
constexpr double errorToastSeconds = 3;

}  // namespace

PortalScreenshot::PortalScreenshot(HotKeyBus& bus, Toaster& toaster, QString folder,
                                   QDBusConnection portalBus, std::chrono::milliseconds answerLimit,
                                   QObject* parent)
    : QObject(parent),
      bus_(bus),
      toaster_(toaster),
      folder_(std::move(folder)),
      portalBus_(std::move(portalBus)),
      limit_(answerLimit) {}

void PortalScreenshot::takeScreenshot(UrlsCompletion completion) {
    if (completion_) {
        // One capture at a time; the later request gets nothing.
        if (completion) completion({});
        return;
    }
    completion_ = std::move(completion);
    postHotKeyAction(HotKeyAction::hidePanel);
    // Interactive: the desktop lets the user choose the screen, a window or
    // a region, and shows what will be shared.
    const QVariantMap options{{QStringLiteral("interactive"), true},
                              {QStringLiteral("modal"), true}};
    PortalRequest::start(portalBus_, screenshotInterface, QStringLiteral("Screenshot"),
                         {QString(), options}, limit_, this,
                         [this](const PortalRequest::Result& result) { answered(result); });
}

void PortalScreenshot::answered(const PortalRequest::Result& result) {
    using Outcome = PortalRequest::Outcome;
    switch (result.outcome) {
        case Outcome::cancelled:
            finish({}, {});
            return;
        case Outcome::answered:
            break;
        case Outcome::missing:
            finish({}, QStringLiteral("this desktop offers no screenshot portal"));
            return;
        default:
            finish({}, result.error);
            return;
    }
    const QUrl uri(result.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) {
        finish({}, QStringLiteral("the desktop returned no local file"));
        return;
    }
    QString failure;
    const QString copy = copyIntoFolder(uri.toLocalFile(), failure);
    if (copy.isEmpty())
        finish({}, failure);
    else
        finish({QUrl::fromLocalFile(copy)}, {});
}

// The copy gets a name of its own in the folder (never replacing a file);
// the desktop's file stays where the desktop put it.
QString PortalScreenshot::copyIntoFolder(const QString& source, QString& failure) const {
    const QString base = QDateTime::currentDateTime().toString(
        QStringLiteral("'Screen Shot' yyyy-MM-dd 'at' HH.mm.ss"));
    std::error_code error;
    const auto path =
        ScreenshotFiles::createFile(folder_.toStdString(), base.toStdString(), 1, error);
    if (!path) {
        failure = QString::fromStdString(error.message());
        return {};
    }
    std::filesystem::copy_file(source.toStdString(), *path,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        std::filesystem::remove(*path);
        failure = QString::fromStdString(error.message());
        return {};
    }
    return QString::fromStdString(path->string());
}

void PortalScreenshot::finish(const QList<QUrl>& urls, const QString& failure) {
    if (!failure.isEmpty())
        toaster_.show({Toaster::Kind::error, LocalizedText::screenshotFailed.value(),
                       failure.toStdString(), errorToastSeconds});
    if (auto completion = std::exchange(completion_, {})) completion(urls);
    postHotKeyAction(HotKeyAction::showPanel);
}

}  // namespace morlane
