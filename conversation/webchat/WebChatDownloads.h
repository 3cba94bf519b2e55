#pragma once

#include <QObject>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace morlane {

// Saves what the provider's page downloads into the user's Downloads folder
// (made when missing), byte for byte, under a name of its own: the page's
// suggestion reduced to a plain file name, numbered ("name (1).ext") when
// taken, never overwriting a file. A download that fails leaves no file.
class WebChatDownloads final : public QObject {
    Q_OBJECT
public:
    explicit WebChatDownloads(QWebEngineProfile& profile);

signals:
    void finished(const QString& path, bool succeeded);

private:
    void start(QWebEngineDownloadRequest* download);
    void failed(const QString& path, const QString& reason);
};

}  // namespace morlane
