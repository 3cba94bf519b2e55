#pragma once

#include <QDialog>

#include "library/LibraryServices.h"

namespace morlane {

class ChatPromptView;

// The assistant editor's window: a window-modal dialog over the panel (which
// stays up meanwhile), in create mode. A save closes it with a success toast
// over the panel; Cancel closes it without saving, except while a save runs.
class ChatPromptViewController final : public QDialog {
    Q_OBJECT
public:
    explicit ChatPromptViewController(LibraryServices services, QWidget* panel = nullptr);

    ChatPromptView* promptView() const { return promptView_; }

    void reject() override;

private:
    LibraryServices services_;
    ChatPromptView* promptView_ = nullptr;
};

}  // namespace morlane
