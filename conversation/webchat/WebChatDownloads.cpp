/*
 * Takes each download the profile announces, reserves a file name for it in the Downloads folder,
 * points the request at that name and watches two signals for the outcome. Success and failure
 * both end in the finished signal, whose path is empty when no name could be reserved. The object
 * is a child of the profile and goes with it.
 */
#include "conversation/webchat/WebChatDownloads.h"

#include <QFile>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "conversation/core/DownloadFile.h"
#include "platform/Console.h"
#include "platform/UserFolders.h"

namespace morlane {

WebChatDownloads::WebChatDownloads(QWebEngineProfile& profile) : QObject(&profile) {
    connect(&profile, &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest* download) { start(download); });
}

void WebChatDownloads::start(QWebEngineDownloadRequest* download) {
    const auto reserved =
        reserveDownloadFile(downloadsFolder(), download->suggestedFileName().toStdString());
    if (!reserved) {
        // No handler is connected yet, so this branch has to emit finished itself.
        download->cancel();
        consoleLine("下载失败 the Downloads folder cannot be written");
        emit finished(QString(), false);
        return;
    }
    const QString path = QString::fromStdString(reserved->string());
    download->setDownloadDirectory(QString::fromStdString(reserved->parent_path().string()));
    download->setDownloadFileName(QString::fromStdString(reserved->filename().string()));
    // An interrupted download may wait to be resumed; here it has failed
    // for good, so it is cancelled and reported once.
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
            [this, download, path](QWebEngineDownloadRequest::DownloadState state) {
                if (state != QWebEngineDownloadRequest::DownloadInterrupted) return;
                const QString reason = download->interruptReasonString();
                // Disconnected before cancelling, because cancel() also ends the download and
                // could otherwise bring the other handler to report it a second time.
                download->disconnect(this);
                download->cancel();
                failed(path, reason);
            });
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, download, path] {
        if (!download->isFinished()) return;
        download->disconnect(this);
        if (download->state() == QWebEngineDownloadRequest::DownloadCompleted) {
            consoleLine("下载完成");
            emit finished(path, true);
        } else {
            failed(path, download->interruptReasonString());
        }
    });
    // Accepted last: the folder and file name can be set only before this, and the handlers are
    // then in place for the first state change.
    download->accept();
}

void WebChatDownloads::failed(const QString& path, const QString& reason) {
    // The reserved name and any partial bytes go: a failed download leaves
    // nothing behind.
    QFile::remove(path);
    // The engine writes to a .crdownload file beside the target until the download completes, so
    // both names are removed.
    QFile::remove(path + QStringLiteral(".crdownload"));
    consoleLine("下载失败 " + reason.toStdString());
    emit finished(path, false);
}

}  // namespace morlane
