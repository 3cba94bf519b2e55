#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "library/LibraryServices.h"
#include "library/LoadingToast.h"
#include "library/core/AssistantForm.h"
#include "shell/core/AppStore.h"
#include "store/ChatAssistant.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace morlane {

class AssistantEditorSession;
class ChatPromptItemsView;
class ChatPromptToolsView;
class ChatAssistantLibrary;
class IconView;
class PlaceholderTextView;

// The assistant editor's form: icon, name, instructions, the strip of
// existing assistants, the API switch with its description, the tools
// panel, and Cancel and Add/Update. It opens in create mode; a tap in the
// strip edits that assistant.
class ChatPromptView final : public QWidget, public ViewModelable {
    Q_OBJECT
public:
    explicit ChatPromptView(LibraryServices services, QWidget* parent = nullptr);
    ~ChatPromptView() override;

    // Called one turn after a save went through.
    std::function<void()> onDone;

    const std::optional<ChatAssistant>& selectAssistant() const;
    void setSelectAssistant(std::optional<ChatAssistant> assistant);
    // The selected segment; none when neither is.
    std::optional<AssistantSegment> segment() const;
    void setSegment(std::optional<AssistantSegment> segment);
    // What the form holds now.
    AssistantFormInput formInput() const;

    QPushButton* doneButton() const { return doneButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLineEdit* nameField() const { return nameField_; }
    PlaceholderTextView* promptTextView() const { return promptTextView_; }
    IconView* iconView() const { return iconView_; }
    ChatPromptItemsView* itemsView() const { return itemsView_; }
    ChatPromptToolsView* toolsView() const { return toolsView_; }
    QWidget* toolsStackView() const { return toolsStackView_; }
    QLabel* segmentDescLabel() const { return segmentDescLabel_; }
    AssistantEditorSession& session() const { return *session_; }

    // The Add/Update button's action.
    void doneAction();

protected:
    void bindViewModel() override;

private:
    void setupViews();
    void fillForm(const std::optional<ChatAssistant>& assistant);
    void updateSegmentDescription();
    void showFailure(std::exception_ptr error);

    LibraryServices services_;
    LoadingToast loadingToast_{services_.toast};
    std::shared_ptr<ChatAssistantLibrary> library_;
    std::unique_ptr<AssistantEditorSession> session_;
    Cancellable selectionLink_;
    QPushButton* doneButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* iconLabel_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLabel* promptLabel_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    PlaceholderTextView* promptTextView_ = nullptr;
    IconView* iconView_ = nullptr;
    ChatPromptItemsView* itemsView_ = nullptr;
    QLabel* existLabel_ = nullptr;
    QLabel* segmentDescLabel_ = nullptr;
    QButtonGroup* segmentControl_ = nullptr;
    QWidget* toolsStackView_ = nullptr;
    ChatPromptToolsView* toolsView_ = nullptr;
};

}  // namespace morlane
