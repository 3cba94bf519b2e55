#pragma once

#include <QDialog>
#include <vector>

#include "ui-kit/Alert.h"

class QAbstractButton;
class QCheckBox;

namespace morlane {

// The modal dialog of one alert: the style's icon, the message in bold, the
// informative text, the accessory image, the suppression box and the
// buttons, which the desktop's button box orders by their roles. The
// pressed button is known by identity, whatever place the desktop gave it;
// Escape and closing the window press none (the alert answers Cancel).
class AlertDialog final : public QDialog {
public:
    AlertDialog(const AlertConfiguation& configuation, QWidget* parent);

    // The answer once the dialog has finished.
    AlertAnswer answer() const;

    // The dialog's button for an entry of the configuration's buttons.
    QAbstractButton* buttonAt(std::size_t index) const { return buttons_.at(index); }

private:
    QWidget* makeTexts(const AlertConfiguation& configuation);
    QWidget* makeButtons(const AlertConfiguation& configuation);

    std::vector<QAbstractButton*> buttons_;
    QCheckBox* suppression_ = nullptr;
    std::optional<std::size_t> pressed_;
};

// The application's presenter: an AlertDialog, window-modal over the
// parent's window (application-modal without a parent).
class DialogAlertPresenter final : public AlertPresenter {
public:
    void present(const AlertConfiguation& configuation, QWidget* parent,
                 Answered answered) override;
};

}  // namespace morlane
