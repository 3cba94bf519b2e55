#include "shell/OpenPanel.h"

#include <memory>
#include <utility>

#include "shell/HomeWindow.h"
#include "shell/OpenPanelDialog.h"

namespace morlane {

void OpenPanel::setShowWindowPanel(bool showing) {
    marked_ = showing;
    tellWindow();
}

void OpenPanel::tellWindow() const {
    if (auto* panel = window_ ? dynamic_cast<HomeWindow*>(window_->window()) : nullptr)
        panel->setShowingFilePanel(isShowWindowPanel());
}

void OpenPanel::show(const OpenPanelConfiguation& configuration, UrlsCompletion completion) {
    configuation_ = configuration;
    auto* dialog = new OpenPanelDialog(configuration, window_ ? window_->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(configuration.asSheet && window_ ? Qt::WindowModal : Qt::NonModal);
    ++open_;
    tellWindow();
    current_ = dialog;
    auto done = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [this, dialog, done, completion = std::move(completion)](int result) {
                         if (std::exchange(*done, true)) return;
                         --open_;
                         tellWindow();
                         const QList<QUrl> urls =
                             result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>();
                         if (completion) completion(urls);
                     });
    // QDialog::open would make every dialog window-modal.
    if (dialog->windowModality() == Qt::WindowModal)
        dialog->open();
    else
        dialog->show();
}

}  // namespace morlane
