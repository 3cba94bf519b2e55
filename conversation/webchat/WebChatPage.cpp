#include "conversation/webchat/WebChatPage.h"

#include <QFileDialog>

namespace morlane {

WebChatPage::WebChatPage(QWebEngineProfile& profile, QWidget& dialogParent)
    : QWebEnginePage(&profile, &dialogParent), dialogParent_(dialogParent) {}

// The engine waits for the answer, so the dialog runs modally here; it is a
// child of the page's window and stays above it.
QStringList WebChatPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
    QFileDialog dialog(&dialogParent_);
    dialog.setObjectName(QStringLiteral("webChatOpenPanel"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

}  // namespace morlane
