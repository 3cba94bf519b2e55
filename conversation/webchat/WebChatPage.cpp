#include "conversation/webchat/WebChatPage.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QPointer>

namespace morlane {

WebChatPage::WebChatPage(QWebEngineProfile& profile, QWidget& panelParent)
    : QWebEnginePage(&profile, &panelParent), panelParent_(panelParent) {}

// The engine takes the answer as this call's result, so the call waits for
// the panel in an event loop of its own; the panel blocks no window, and the
// program goes on as usual meanwhile. A child of the page's window, the panel
// stays above it. Should the window go while the panel is up, the panel goes
// with it and the field gets no files.
QStringList WebChatPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
    QPointer<QFileDialog> panel = new QFileDialog(&panelParent_);
    panel->setObjectName(QStringLiteral("webChatOpenPanel"));
    panel->setWindowModality(Qt::NonModal);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setAcceptMode(QFileDialog::AcceptOpen);

    QEventLoop waiting;
    // The panel may end before the wait begins, when something answers it as
    // soon as it shows.
    bool ended = false;
    QStringList chosen;
    const auto end = [&waiting, &ended] {
        ended = true;
        waiting.quit();
    };
    connect(panel, &QDialog::finished, &waiting, [&chosen, panel, end](int result) {
        if (result == QDialog::Accepted) chosen = panel->selectedFiles();
        end();
    });
    connect(panel, &QObject::destroyed, &waiting, end);

    panel->show();
    emit filePanelShown(panel);
    if (!ended) waiting.exec();
    if (panel) panel->deleteLater();
    return chosen;
}

}  // namespace morlane
