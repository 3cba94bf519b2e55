#include "conversation/markdown/RemoteImageFetcher.h"

#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace morlane {

RemoteImageFetcher::RemoteImageFetcher(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)) {
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

void RemoteImageFetcher::fetch(const QUrl& url, std::function<void(const QString&)> done) {
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) {
        done(QString());
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kIdleTimeoutMs);
    request.setMaximumRedirectsAllowed(5);
    // No cookies go out or are kept: a picture is no session.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = network_->get(request);
    auto answer = std::make_shared<std::function<void(const QString&)>>(std::move(done));
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxBytes || total > kMaxBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, answer] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            (*answer)(QString());
            return;
        }
        const QByteArray bytes = reply->readAll();
        // The bytes say what they are; the server's content type is not
        // trusted.
        const QString type = QMimeDatabase().mimeTypeForData(bytes).name();
        if (bytes.size() > kMaxBytes || !type.startsWith(QStringLiteral("image/"))) {
            (*answer)(QString());
            return;
        }
        (*answer)(QStringLiteral("data:") + type + QStringLiteral(";base64,") +
                  QString::fromLatin1(bytes.toBase64()));
    });
}

}  // namespace morlane
