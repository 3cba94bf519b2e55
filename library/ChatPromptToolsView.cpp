/*
 * Lets the user switch two tools and collect files for an assistant. Chips arrive by two paths:
 * reload replaces them with an assistant's own files, while the add button leads through the open
 * panel to uploadChosen, which appends what was uploaded. The switches and the file bar are
 * themselves the state, and tools() and chips() read it back from them. Uploading needs the
 * transfers object that bindViewModel takes from the store, so until then chosen files are
 * ignored.
 */
#include "library/ChatPromptToolsView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "conversation/ChatFileBar.h"
#include "conversation/FilePicking.h"
#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatFileTransfers.h"
#include "engine/ChatViewModel.h"
#include "foundation/LocalizedText.h"
#include "library/core/AssistantToolSwitches.h"
#include "platform/qt/PublishedBinding.h"
#include "ui-kit/SegmentButton.h"
#include "ui-kit/indicator/ZelActivityIndicatorView.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {

namespace {

QPushButton* toggle(const LocalizedText& title, const char* name) {
    auto* button = new SegmentButton(QString::fromStdString(title.value()));
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

ChatPromptToolsView::ChatPromptToolsView(LibraryServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("toolsView"));
    codeInter_ = toggle(LocalizedText::codeInterpreter, "codeInter");
    retrieval_ = toggle(LocalizedText::retrievalTool, "retrieval");
    addButton_ = new QPushButton(QString::fromStdString(LocalizedText::addFiles.value()));
    addButton_->setObjectName(QStringLiteral("addButton"));
    addButton_->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    connect(addButton_, &QPushButton::clicked, this, &ChatPromptToolsView::addAction);

    fileBar_ = new ChatFileBar(services_.chips);
    fileBar_->setObjectName(QStringLiteral("fileBar"));
    fileBar_->setContentInsets(QMargins(0, 0, 0, 0));
    fileBar_->scrollView()->setContentsMargins(0, 0, 0, 0);
    fileBar_->setOnDeleteItem([this](const std::shared_ptr<ChatMessageFile>& file) {
        if (onDeleteItem) onDeleteItem(file);
    });

    auto* switches = new QHBoxLayout;
    switches->setSpacing(10);
    switches->addWidget(codeInter_);
    switches->addWidget(retrieval_);
    switches->addStretch(1);
    switches->addWidget(addButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The buttons were made without a parent; adding their row to the layout installed on this
    // widget gives them one, and with it an owner.
    layout->addLayout(switches);
    layout->addWidget(fileBar_);
    // Subscribing comes last because bindViewModel works on the file bar, which must exist by
    // then.
    services_.store.subscribe(*this);
}

ChatPromptToolsView::~ChatPromptToolsView() {
    *alive_ = false;
    // The store was given a reference to this object, so it has to be withdrawn before the object
    // goes.
    services_.store.unsubscribe(*this);
}

// Needs a state whose chat state and publisher are set, as they are dereferenced directly. The
// library and the transfers are kept as shared pointers, so they stay valid for as long as this
// view holds them.
void ChatPromptToolsView::bindViewModel() {
    const auto& model = *stateViewModel()->moduleChatState->publisher;
    library_ = model.library();
    files_ = model.files();
    bindPublished(files_->isUploadingFiles(), this, [this](const bool& uploading) {
        if (uploading)
            fileBar_->indicator()->startAnimating();
        else
            fileBar_->indicator()->stopAnimating();
    });
    library_->loadChatIcons();
}

std::vector<AssistantTool> ChatPromptToolsView::tools() const {
    return AssistantToolSwitches{.codeInterpreter = codeInter_->isChecked(),
                                 .retrieval = retrieval_->isChecked()}
        .tools();
}

// Replaces rather than merges: chips left from the previous assistant, including freshly uploaded
// ones, make way for the given files.
void ChatPromptToolsView::reload(const std::vector<AssistantTool>& tools,
                                 const std::vector<std::shared_ptr<ChatAssistantFile>>& files) {
    const auto switches = AssistantToolSwitches::of(tools);
    retrieval_->setChecked(switches.retrieval);
    codeInter_->setChecked(switches.codeInterpreter);
    fileBar_->setItems(assistantFileChips(files));
    showChips();
}

const std::vector<std::shared_ptr<ChatMessageFile>>& ChatPromptToolsView::chips() const {
    return fileBar_->items();
}

// Has to follow each setItems on the bar, as in reload and uploadChosen; the width is updated
// after the chips are reloaded.
void ChatPromptToolsView::showChips() {
    fileBar_->reloadData();
    fileBar_->updateLayoutWidth();
}

void ChatPromptToolsView::addAction() {
    if (!services_.openPanel) return;
    // The flag is raised for this one call and lowered right after it, so it does not stay set on
    // the panel.
    services_.openPanel->setShowWindowPanel(true);
    services_.openPanel->show(OpenPanelConfiguation::files(),
                              [this, alive = std::weak_ptr<bool>(alive_)](const QList<QUrl>& urls) {
                                  if (alive.lock()) uploadChosen(urls);
                              });
    services_.openPanel->setShowWindowPanel(false);
}

// Files that made it are kept even when others failed: they are on the
// service already, and the toast names the ones that did not.
void ChatPromptToolsView::uploadChosen(const QList<QUrl>& urls) {
    if (!files_) return;
    std::vector<std::string> files;
    // A local file is passed as its plain path, such as /tmp/a.txt, and any other URL as its full
    // text.
    for (const auto& url : urls)
        files.push_back((url.isLocalFile() ? url.toLocalFile() : url.toString()).toStdString());
    files_->uploadFiles(
        std::move(files), [this, alive = std::weak_ptr<bool>(alive_)](UploadedFiles uploaded) {
            // A cancelled upload changes no chips and shows no toast.
            if (!alive.lock() || uploaded.cancelled) return;
            if (!uploaded.files.empty()) {
                // The chips are read when the upload ends, not when it starts, so changes made
                // meanwhile are kept. With two chips shown and three of four files uploaded, the
                // bar ends up with five and the toast reports the fourth.
                auto items = fileBar_->items();
                items.insert(items.end(), uploaded.files.begin(), uploaded.files.end());
                fileBar_->setItems(std::move(items));
                showChips();
            }
            if (!uploaded.failures.empty())
                services_.toast.show(ToastKind::error, this, uploaded.failureMessage(),
                                     std::nullopt, 3);
        });
}

}  // namespace morlane
