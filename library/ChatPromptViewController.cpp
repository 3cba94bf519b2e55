#include "library/ChatPromptViewController.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/LocalizedText.h"
#include "library/ChatPromptView.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {

ChatPromptViewController::ChatPromptViewController(LibraryServices services, QWidget* panel)
    : QDialog(panel), services_(std::move(services)) {
    setObjectName(QStringLiteral("ChatPromptViewController"));
    setWindowTitle(QString::fromStdString(LocalizedText::assistantEditorTitle.value()));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    promptView_ = new ChatPromptView(services_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(promptView_);
    connect(promptView_->cancelButton(), &QPushButton::clicked, this, &QDialog::reject);

    promptView_->onDone = [this, guard = QPointer<ChatPromptViewController>(this)] {
        if (!guard) return;
        QWidget* over = parentWidget();
        accept();
        services_.toast.show(ToastKind::success, over, LocalizedText::successfulOperation,
                             std::nullopt, 3);
    };
}

// Escape and the window's close button mean Cancel; a save under way is let
// finish first, so what it stores is never cut in half.
void ChatPromptViewController::reject() {
    if (!promptView_->cancelButton()->isEnabled()) return;
    QDialog::reject();
}

}  // namespace morlane
