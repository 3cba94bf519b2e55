/*
 * Edits an assistant, or creates one when none is selected. A selection travels in a circle: a
 * tapped item goes to the session, the session publishes it, and fillForm writes it into the
 * widgets. Saving goes the other way, with formInput gathering the widgets' contents and the
 * session deciding what becomes of them. Unsaved edits live only in the widgets, so each published
 * selection overwrites them. The session exists only once bindViewModel has run, and the selection
 * accessors must not be called before that.
 */
#include "library/ChatPromptView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "conversation/PlaceholderTextView.h"
#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatError.h"
#include "engine/ChatViewModel.h"
#include "foundation/AppError.h"
#include "foundation/LocalizedText.h"
#include "library/ChatPromptItemsView.h"
#include "library/ChatPromptToolsView.h"
#include "library/IconView.h"
#include "library/LoadingToast.h"
#include "library/core/AssistantEditorSession.h"
#include "platform/qt/PublishedBinding.h"
#include "ui-kit/LocalizedQString.h"
#include "ui-kit/SegmentButton.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {

namespace {

QLabel* caption(const LocalizedText& title, const char* name) {
    auto* label = new QLabel(text(title));
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* segmentButton(const LocalizedText& title, const char* name,
                           SegmentButton::Position position) {
    auto* button = new SegmentButton(text(title), position);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

constexpr double toastSeconds = 3;

}  // namespace

ChatPromptView::ChatPromptView(LibraryServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("promptView"));
    setupViews();
    // bindViewModel connects to the widgets, so they are all built before the store learns of this
    // view.
    services_.store.subscribe(*this);
}

ChatPromptView::~ChatPromptView() {
    // Teardown runs from the outside in: first no new binding can arrive, then the selection link
    // is dropped, and last the session it observes. The session's callbacks capture `this`, so it
    // must not outlive the form.
    services_.store.unsubscribe(*this);
    selectionLink_ = {};
    session_.reset();
}

// Most widgets are created without a parent and are adopted when the layout at the end takes them
// in.
void ChatPromptView::setupViews() {
    iconLabel_ = caption(LocalizedText::tabIcon, "iconLabel");
    nameLabel_ = caption(LocalizedText::name, "nameLabel");
    promptLabel_ = caption(LocalizedText::prompt, "promptLabel");
    existLabel_ = caption(LocalizedText::alreadyExist, "existLabel");

    iconView_ = new IconView(services_);
    iconView_->setMinimumHeight(130);
    nameField_ = new QLineEdit;
    nameField_->setObjectName(QStringLiteral("nameField"));
    promptTextView_ = new PlaceholderTextView;
    promptTextView_->setObjectName(QStringLiteral("promptTextView"));
    promptTextView_->setPlaceholder(text(LocalizedText::systemPromptPlaceholder));
    promptTextView_->setFixedHeight(96);
    itemsView_ = new ChatPromptItemsView(services_.bundle, services_.images, services_.alerts);

    auto* chat = segmentButton(LocalizedText::chat, "chatSegment", SegmentButton::Position::first);
    auto* api = segmentButton(LocalizedText::assistantApi, "assistantSegment",
                              SegmentButton::Position::last);
    segmentControl_ = new QButtonGroup(this);
    segmentControl_->setObjectName(QStringLiteral("segmentControl"));
    segmentControl_->setExclusive(true);
    // The button ids are the enum's own values; segment() and setSegment() rely on this when they
    // cast between the two.
    segmentControl_->addButton(chat, static_cast<int>(AssistantSegment::chat));
    segmentControl_->addButton(api, static_cast<int>(AssistantSegment::assistantApi));
    // Checked before the signal is connected, because the handler uses the description label and
    // the tools container, which do not exist yet. The call at the end of this method makes up for
    // the missed update.
    chat->setChecked(true);
    // A switch toggles two buttons, the old one off and the new one on; reacting only to the one
    // going on updates the description once.
    connect(segmentControl_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) updateSegmentDescription();
    });
    segmentDescLabel_ = new QLabel;
    segmentDescLabel_->setObjectName(QStringLiteral("segmentDescLabel"));
    segmentDescLabel_->setWordWrap(true);
    segmentDescLabel_->setForegroundRole(QPalette::PlaceholderText);

    toolsStackView_ = new QWidget;
    toolsStackView_->setObjectName(QStringLiteral("toolsStackView"));
    toolsView_ = new ChatPromptToolsView(services_);
    auto* tools = new QVBoxLayout(toolsStackView_);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->addWidget(toolsView_);

    cancelButton_ = new QPushButton(text(LocalizedText::cancel));
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    doneButton_ = new QPushButton(text(LocalizedText::add));
    doneButton_->setObjectName(QStringLiteral("doneButton"));
    // In a dialog, Return then presses this button.
    doneButton_->setDefault(true);
    connect(doneButton_, &QPushButton::clicked, this, &ChatPromptView::doneAction);

    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    segments->addWidget(chat);
    segments->addWidget(api);
    segments->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(doneButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(6);
    layout->addWidget(iconLabel_);
    layout->addWidget(iconView_);
    layout->addSpacing(6);
    layout->addWidget(nameLabel_);
    layout->addWidget(nameField_);
    layout->addSpacing(6);
    layout->addWidget(promptLabel_);
    layout->addWidget(promptTextView_);
    layout->addSpacing(6);
    layout->addWidget(existLabel_);
    layout->addWidget(itemsView_);
    layout->addSpacing(6);
    layout->addLayout(segments);
    layout->addWidget(segmentDescLabel_);
    layout->addWidget(toolsStackView_);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(480);
    // Brings the description in line with the chat segment checked above and hides the tools.
    updateSegmentDescription();
}

// The order matters: the session is built on the library, and the callbacks set after it call into
// the session. The state must already have its chat state and publisher, which are dereferenced
// directly.
void ChatPromptView::bindViewModel() {
    library_ = stateViewModel()->moduleChatState->publisher->library();
    session_ = std::make_unique<AssistantEditorSession>(
        *library_, services_.scheduler,
        AssistantEditorSession::Callbacks{
            .done =
                [this] {
                    if (onDone) onDone();
                },
            .failed = [this](std::exception_ptr error) { showFailure(error); }});
    // The tap does not fill the form itself. It only tells the session, and the subscription below
    // does the filling, so a tap and a selection set from outside take the same path.
    itemsView_->onTapItem = [this](const ChatAssistant& tapped) { setSelectAssistant(tapped); };
    itemsView_->onDeleteItem = [this](const ChatAssistant& deleted) {
        session_->deleteAssistant(deleted);
    };
    toolsView_->onDeleteItem = [this](const std::shared_ptr<ChatMessageFile>& chip) {
        session_->chipRemoved(chip);
    };

    bindPublished(library_->isAssistantLoading(), this,
                  [this](const bool& loading) { loadingToast_.set(loading, this); });
    // A reloaded list touches only the row of items; the fields being edited keep their contents.
    bindPublished(library_->assistants(), this,
                  [this](const std::vector<ChatAssistant>& list) { itemsView_->setItems(list); });
    // One save at a time: the buttons stay down until the flow has ended.
    bindPublished(session_->isSaving(), this, [this](const bool& saving) {
        doneButton_->setEnabled(!saving);
        cancelButton_->setEnabled(!saving);
    });
    // Held in a member so that the destructor can end it before the session is destroyed.
    selectionLink_ = session_->selectAssistant().subscribe(
        [this](const std::optional<ChatAssistant>& assistant) { fillForm(assistant); });
}

// The reference points into the session, so it is valid only as long as the session is.
const std::optional<ChatAssistant>& ChatPromptView::selectAssistant() const {
    return session_->selectAssistant().value();
}

// Passing no assistant empties the form and returns it to adding a new one.
void ChatPromptView::setSelectAssistant(std::optional<ChatAssistant> assistant) {
    session_->setSelectAssistant(std::move(assistant));
}

std::optional<AssistantSegment> ChatPromptView::segment() const {
    const int id = segmentControl_->checkedId();
    // checkedId() is -1 when no button is checked, which only setSegment(nullopt) brings about
    // here.
    if (id < 0) return std::nullopt;
    return static_cast<AssistantSegment>(id);
}

void ChatPromptView::setSegment(std::optional<AssistantSegment> segment) {
    if (segment) {
        segmentControl_->button(static_cast<int>(*segment))->setChecked(true);
    } else {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted while both are cleared.
        segmentControl_->setExclusive(false);
        for (auto* button : segmentControl_->buttons()) button->setChecked(false);
        segmentControl_->setExclusive(true);
    }
    // The toggle handler does not cover every case: it ignores buttons going off, and checking a
    // button that is already checked emits nothing.
    updateSegmentDescription();
}

// Takes the form as it stands, without checking it; save() may refuse the result. Tools and chips
// are included even while the chat segment hides them.
AssistantFormInput ChatPromptView::formInput() const {
    return {.icon = iconView_->selectIconItem().value(),
            .name = nameField_->text().toStdString(),
            .instructions = promptTextView_->toPlainText().toStdString(),
            .segment = segment(),
            .tools = toolsView_->tools(),
            .chips = toolsView_->chips()};
}

// Both branches must set the same fields, or a value of the previous assistant would linger in the
// form. The segment is the exception: clearing the form leaves the user's choice as it was.
void ChatPromptView::fillForm(const std::optional<ChatAssistant>& assistant) {
    if (!assistant) {
        nameField_->clear();
        promptTextView_->clear();
        iconView_->setSelectIconItem(std::nullopt);
        doneButton_->setText(text(LocalizedText::add));
        toolsView_->reload({}, {});
        itemsView_->setSelectedId(std::nullopt);
    } else {
        nameField_->setText(QString::fromStdString(assistant->name));
        promptTextView_->setPlainText(QString::fromStdString(assistant->instructions));
        iconView_->setSelectIconItem(iconForEditing(*assistant, library_->chatIcons().value()));
        doneButton_->setText(text(LocalizedText::update));
        toolsView_->reload(assistant->tools, assistant->files);
        // Marks the item without raising a tap, so filling the form does not start another
        // selection.
        itemsView_->setSelectedId(assistant->id);
        // Only the assistant API maps to the second segment; any other value of `api` shows as
        // chat.
        segmentControl_
            ->button(static_cast<int>(assistant->api == ChatAPI::assistant
                                          ? AssistantSegment::assistantApi
                                          : AssistantSegment::chat))
            ->setChecked(true);
    }
    updateSegmentDescription();
}

// With no segment chosen the optional equals neither value, so the text is cleared and the tools
// are hidden.
void ChatPromptView::updateSegmentDescription() {
    const auto chosen = segment();
    if (chosen == AssistantSegment::chat)
        segmentDescLabel_->setText(text(LocalizedText::chatDesc));
    else if (chosen == AssistantSegment::assistantApi)
        segmentDescLabel_->setText(text(LocalizedText::assistantDesc));
    else
        segmentDescLabel_->clear();
    toolsStackView_->setVisible(chosen == AssistantSegment::assistantApi);
}

// The buttons go down with the press itself, not a turn later, so a
// double click cannot reach a second save.
void ChatPromptView::doneAction() {
    if (!session_ || !session_->save(formInput())) return;
    // When the save is already over, no later change of isSaving would raise the buttons again, so
    // they must not be lowered.
    if (!session_->isSaving().value()) return;  // refused at once
    doneButton_->setEnabled(false);
    cancelButton_->setEnabled(false);
}

// The pointer must hold an exception, since rethrowing a null one is undefined. Rethrowing is the
// way to learn its type: an AppError brings its own message, and anything else gets a general
// description.
void ChatPromptView::showFailure(std::exception_ptr error) {
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        message = e.message();
    } catch (...) {
        message = localizedDescription(error);
    }
    services_.toast.show(ToastKind::info, this, message, std::nullopt, toastSeconds);
}

}  // namespace morlane
