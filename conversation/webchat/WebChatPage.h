#pragma once

#include <QWebEnginePage>

class QFileDialog;

namespace morlane {

// The provider's page. A file field is answered from a file panel of the
// page's own that takes one or more existing files: free-standing and
// non-modal, so the rest of the program stays usable while it is up. The
// field gets the chosen files when the panel is accepted, none when it is
// cancelled or closed.
class WebChatPage final : public QWebEnginePage {
    Q_OBJECT
public:
    WebChatPage(QWebEngineProfile& profile, QWidget& panelParent);

signals:
    // A file panel is up and waits for the user (tests answer it from here).
    void filePanelShown(QFileDialog* panel);

protected:
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    QWidget& panelParent_;
};

}  // namespace morlane
