#pragma once

#include <QWebEnginePage>

namespace morlane {

// The provider's page. Its file fields are answered with a file dialog
// that takes one or more existing files.
class WebChatPage final : public QWebEnginePage {
    Q_OBJECT
public:
    WebChatPage(QWebEngineProfile& profile, QWidget& dialogParent);

protected:
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    QWidget& dialogParent_;
};

}  // namespace morlane
