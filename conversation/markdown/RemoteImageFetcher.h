#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QNetworkAccessManager;
class QUrl;

namespace morlane {

// Fetches a web image of a reply that the reader asked for, for the page,
// which may load nothing remote itself. The answer is the picture as a
// data: URL, or empty when it could not be had: a failed request, no
// picture, or more than `kMaxBytes` (an answer is cut off there, so a
// hostile server cannot fill the memory). Main thread.
class RemoteImageFetcher final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 10 * 1024 * 1024;
    static constexpr int kIdleTimeoutMs = 30000;

    explicit RemoteImageFetcher(QObject* parent = nullptr);

    // `done` runs once, on the main thread, unless this fetcher goes first.
    void fetch(const QUrl& url, std::function<void(const QString& dataUrl)> done);

private:
    QNetworkAccessManager* network_ = nullptr;
};

}  // namespace morlane
