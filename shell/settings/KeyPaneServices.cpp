/*
 * Holds what the key panes share: their form and layout, the note about the keyring, the save with
 * its feedback, and the toast for fields that could not be read. A pane makes the form, adds its
 * rows, and passes it to layOutKeyPane. On Save it either reports an exception through
 * showKeyPaneError or starts runKeyPaneSave, whose callback finishes the job.
 */
#include "shell/settings/KeyPaneServices.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QPointer>
#include <QPushButton>

#include "foundation/AppError.h"
#include "foundation/LocalizedText.h"
#include "platform/SecretStore.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {

namespace {

constexpr double toastSeconds = 3;

}  // namespace

SecretServiceNote::SecretServiceNote(SecretStore& secrets, QWidget* parent)
    : QLabel(parent), secrets_(secrets) {
    setObjectName(QStringLiteral("secretServiceNote"));
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFrameShape(QFrame::StyledPanel);
    setMargin(8);
    refresh();
}

// The form comes back without a parent. It gets one when layOutKeyPane adds it to the pane's
// layout, which then owns it.
QFormLayout* makeKeyPaneForm() {
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setVerticalSpacing(10);
    return form;
}

void layOutKeyPane(QWidget* pane, QWidget* intro, QFormLayout* form, SecretServiceNote* note,
                   QPushButton* saveButton) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(14);
    if (intro) layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addStretch();
    layout->addLayout(buttons);
}

void SecretServiceNote::refresh() {
    const auto reason = secrets_.unavailableReason();
    // The note needs a parent, since making a label without one visible would open it as a window
    // of its own.
    setVisible(reason.has_value());
    if (reason)
        setText(QString::fromStdString(LocalizedText::secretServiceUnavailable.value() + " " +
                                       *reason));
}

void runKeyPaneSave(const KeyPaneServices& services, QWidget* pane, QPushButton* saveButton,
                    SecretServiceNote* note, std::vector<SecretItemWrite> items,
                    std::string source) {
    saveButton->setEnabled(false);
    // The guard turns null when the pane is destroyed. The button and the note are captured as
    // plain pointers, so they must live as long as the pane, as its children do; one test then
    // covers all three.
    QPointer<QWidget> guard(pane);
    // The callback captures the toast itself, because "services" may be a member of the pane and
    // be gone with it.
    Toast& toast = services.toast;
    saveAccountSetting(
        services.secrets, services.notifications, std::move(items), std::move(source),
        [guard, saveButton, note, &toast](std::optional<std::string> failure) {
            if (!guard) return;
            saveButton->setEnabled(true);
            // Done after success and failure alike, as the attempt may have changed what the store
            // knows about the keyring.
            note->refresh();
            if (failure) {
                toast.show(ToastKind::error, guard,
                           LocalizedText::keychainWriteFailed.value() + " " + *failure,
                           std::nullopt, toastSeconds);
            } else {
                toast.show(ToastKind::success, guard, LocalizedText::saveSuccess, std::nullopt,
                           toastSeconds);
            }
        });
}

void showKeyPaneError(const KeyPaneServices& services, QWidget* pane, std::exception_ptr error) {
    // Rethrowing lets the handlers tell the types apart: an AppError is passed on whole, anything
    // else gets a general text. The pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const AppError&) {
        services.toast.showError(error, pane);
    } catch (...) {
        services.toast.show(ToastKind::error, pane, LocalizedText::settingFail, std::nullopt,
                            toastSeconds);
    }
}

}  // namespace morlane
