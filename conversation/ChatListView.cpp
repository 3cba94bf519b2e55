#include "conversation/ChatListView.h"

#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "conversation/AttachmentPreview.h"
#include "conversation/ChatFileBar.h"
#include "conversation/ChatInputBar.h"
#include "conversation/ChatLeftCell.h"
#include "conversation/ChatRightCell.h"
#include "conversation/ChatStopView.h"
#include "conversation/MessageCellParts.h"
#include "conversation/MessageListView.h"
#include "conversation/MessageRowCell.h"
#include "conversation/PlaceholderTextView.h"
#include "conversation/core/DownloadingFileStop.h"
#include "conversation/markdown/WebViewPool.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatError.h"
#include "engine/ChatFileTransfers.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"
#include "engine/ChatViewModel.h"
#include "engine/Notifications.h"
#include "engine/TokenCounter.h"
#include "foundation/LocalizedText.h"
#include "foundation/StagedDiff.h"
#include "platform/Defaults.h"
#include "platform/FileUrl.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/PublishedBinding.h"
#include "ui-kit/FocusMark.h"
#include "ui-kit/indicator/ZelActivityIndicatorView.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {

namespace {

using MessagePtr = std::shared_ptr<ChatMessage>;
using FilePtr = std::shared_ptr<ChatMessageFile>;

// A scroll upwards by more than this while a reply streams lets the reader
// stay where they are; less is a jitter of the wheel or the touchpad.
constexpr int freeScrollThreshold = 5;
constexpr double toastSeconds = 3;

int clampedFontSize(std::int64_t size) {
    return static_cast<int>(std::clamp<std::int64_t>(size, 8, 64));
}

// A rough height of text set at `fontSize` in a column `width` wide.
double textHeight(const std::string& text, int fontSize, int width) {
    const double perLine = std::max(1.0, width / (fontSize * 0.55));
    double lines = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines += std::max(1.0, std::ceil(static_cast<double>(end - start) / perLine));
        start = end + 1;
    }
    return lines * fontSize * 1.5;
}

}  // namespace

ChatListView::ChatListView(Services services, Engine engine, PageBarItem tabItem, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      engine_(std::move(engine)),
      tabItem_(std::move(tabItem)),
      composer_(services_.tokens) {
    setObjectName(QStringLiteral("listView"));
    fontSize_ = clampedFontSize(services_.defaults.get(ChatDefaultsKeys::fontSize()));
    setupViews();
    bindInputBar();
    stopView_->action = [this](ChatState state) {
        if (state == ChatState::regenerate)
            regenerate();
        else
            stopGenerating();
    };
    observers_.push_back(services_.notifications.observe(
        Notifications::fontSizeSettingChanges, [this](const std::int64_t&) { fontSizeChanged(); }));
    bindConversation();
}

ChatListView::~ChatListView() {
    // Replies that ended in the last half second are stored before the page
    // goes (a closed tab loses nothing).
    if (duties_) duties_->saveDue();
    list_->setRows(nullptr);
    collectWebViews();
}

void ChatListView::setupViews() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (services_.makeToolBar) {
        toolBar_ = services_.makeToolBar();
        toolBar_->setParent(this);
        layout->addWidget(toolBar_);
    }
    list_ = new MessageListView(this);
    // No cells until the page is first shown; the end of the list in view.
    list_->park();
    list_->setFollowing(true);
    layout->addWidget(list_, 1);

    stopView_ = new ChatStopView(this);
    stopView_->setObjectName(QStringLiteral("stopView"));
    stopView_->hide();
    auto* stopRow = new QHBoxLayout;
    stopRow->setContentsMargins(0, 4, 0, 4);
    stopRow->addStretch(1);
    stopRow->addWidget(stopView_);
    stopRow->addStretch(1);
    historyButton_ = new QToolButton(this);
    historyButton_->setObjectName(QStringLiteral("historyButton"));
    historyButton_->setIcon(desktopSymbol("clock.arrow.circlepath"));
    historyButton_->setAutoRaise(true);
    takeFocusByTab(*historyButton_);
    historyButton_->setToolTip(QString::fromStdString(LocalizedText::history));
    historyButton_->hide();
    connect(historyButton_, &QToolButton::clicked, this, [this] {
        if (services_.showHistory) services_.showHistory(*historyButton_);
    });
    stopRow->addWidget(historyButton_);
    stopRow->addSpacing(8);
    layout->addLayout(stopRow);

    fileBar_ = new ChatFileBar(services_.cells.files, this);
    fileBar_->setObjectName(QStringLiteral("fileBar"));
    fileBar_->setOnDeleteItem([this](const FilePtr&) { updateFileBar(); });
    fileBar_->hide();
    layout->addWidget(fileBar_);

    inputBar_ = new ChatInputBar(services_.openPanel, services_.screenshot, this);
    inputBar_->setObjectName(QStringLiteral("inputBar"));
    layout->addWidget(inputBar_);

    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { scrolled(value); });
}

void ChatListView::bindInputBar() {
    inputBar_->onSend = [this](const QString& text) {
        inputBar_->textView()->setReadOnly(true);
        // Set first: a send refused at once puts Regenerate back.
        setStopState(static_cast<int>(ChatState::stop));
        sendMessage(text);
    };
    inputBar_->onChooseFiles = [this](const QList<QUrl>& urls) { attachChosenFiles(urls); };
    inputBar_->onChoosePhotos = [this](const QList<QUrl>& urls) { addImageFiles(urls); };
}

void ChatListView::bindConversation() {
    inputBar_->tabItem = tabItem_;
    inputBar_->updateButtons();
    const auto& conversation = tabItem_.conversation;
    if (tabItem_.prompt.api == ChatAPI::chat || !conversation->messages.empty())
        engine_.replies->upsertConversation(conversation);
    else
        engine_.replies->createThreadConversation(conversation);

    list_->setRows(this);
    reloadWithDiff(conversation->messages);
    bindPublished(engine_.replies->messageChanges(), this, [this](const MessageChange& change) {
        // Only the list of this conversation: a reply's own text is followed
        // by its cell.
        if (change.messageId.empty() && change.conversationId == tabItem_.conversation->id)
            reloadWithDiff(tabItem_.conversation->messages);
    });
    bindPublished(engine_.tabs->selectTabItem(), this,
                  [this](const std::optional<PageBarItem>& tab) {
                      if (tab && tab->id == tabItem_.id) inputBar_->focusTextView();
                  });

    ReplyDuties::Hooks hooks{
        .follow = [this](const MessagePtr& reply) { follow(reply); },
        .release = [this](const MessagePtr&) { release(); },
        .stopped =
            [this] {
                inputBar_->textView()->setReadOnly(false);
                setStopState(static_cast<int>(ChatState::regenerate));
            },
        .showError = [this](const ChatError& error) { showError(error); },
        .pendingSave = services_.registerPendingSave,
    };
    duties_ = std::make_unique<ReplyDuties>(*engine_.replies, services_.cells.scheduler,
                                            conversation, std::move(hooks));
}

AttachmentPreview* ChatListView::preview() const {
    return preview_;
}

std::vector<MessagePtr> ChatListView::items() const {
    std::vector<MessagePtr> shown;
    shown.reserve(rows_.size());
    for (const auto& row : rows_) shown.push_back(row.message);
    return shown;
}

// ---- the message list -------------------------------------------------------

void ChatListView::reloadWithDiff(const std::vector<MessagePtr>& messages) {
    // Only the stop control needs messages: history is the way from an empty
    // page (a new tab, the first page at start) to past conversations.
    stopView_->setVisible(!messages.empty());
    historyButton_->setVisible(static_cast<bool>(services_.showHistory));
    std::vector<Row> next;
    next.reserve(messages.size());
    for (const auto& m : messages) next.push_back({m, m->content, m->markdownH});
    const std::size_t before = rows_.size();
    if (!applyStages(next)) return;
    // Any change of the list brings following back.
    shouldFreeScrolling_ = false;
    list_->setFollowing(true);
    const std::size_t after = rows_.size();
    if (std::max(before, after) - std::min(before, after) == 1 && after > 0) {
        QTimer::singleShot(0, this, [this] {
            if (!rows_.empty()) list_->scrollToRow(rows_.size() - 1, true);
        });
    }
}

bool ChatListView::applyStages(const std::vector<Row>& next) {
    const auto identity = [](const Row& row) {
        return std::pair(row.message->id, row.message->conversationId);
    };
    const auto same = [](const Row& a, const Row& b) {
        return a.text == b.text && a.height == b.height;
    };
    using Stage = DiffStage<Row>;
    const auto stages = stagedDiff(rows_, next, identity, same);
    for (const auto& stage : stages) {
        switch (stage.kind) {
            case Stage::Kind::remove:
                for (auto it = stage.rows.rbegin(); it != stage.rows.rend(); ++it) {
                    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*it));
                    list_->rowRemoved(*it);
                }
                break;
            case Stage::Kind::move:
                for (const auto& [from, to] : stage.moves) {
                    Row moved = std::move(rows_[from]);
                    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
                    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
                    list_->rowMoved(from, to);
                }
                break;
            case Stage::Kind::insert:
                for (std::size_t row : stage.rows) {
                    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(row), stage.data[row]);
                    list_->rowInserted(row);
                }
                break;
            case Stage::Kind::update:
                for (std::size_t row : stage.rows) {
                    rows_[row] = stage.data[row];
                    list_->rowChanged(row);
                }
                break;
        }
    }
    return !stages.empty();
}

int ChatListView::kind(std::size_t row) const {
    // Only questions and replies are ever listed; anything else shows as
    // plain text rather than stopping the program.
    return rows_[row].message->role == Chat::Role::assistant ? MessageRowCell::reply
                                                             : MessageRowCell::question;
}

double ChatListView::estimatedHeight(std::size_t row, int width) const {
    const ChatMessage& m = *rows_[row].message;
    const int column = std::max(120, width - 120);
    if (m.role == Chat::Role::assistant) {
        // A stored height at the font size it was measured at is exact.
        if (m.isLoaded && m.markdownH > 0 && m.fontSize == fontSize_)
            return m.markdownH + replyChrome_;
        const double text = m.content.empty() ? 0 : textHeight(m.content, fontSize_, column);
        return std::max(ChatLeftCell::markdownMinH, text + 24) + replyChrome_;
    }
    const double files = m.files.empty() ? 0 : 90;
    return textHeight(m.content, fontSize_, column * 3 / 4) + 70 + files;
}

ListCell* ChatListView::makeCell(int kind, QWidget* parent) {
    QWidget* content = nullptr;
    if (kind == MessageRowCell::reply)
        content = new ChatLeftCell(services_.cells);
    else
        content = new ChatRightCell(services_.cells);
    auto* cell = new MessageRowCell(static_cast<MessageRowCell::Kind>(kind), content, parent);
    connect(cell, &ListCell::heightChanged, this, [this, cell] { rowHeightChanged(cell); });
    return cell;
}

void ChatListView::configure(ListCell& listCell, std::size_t row) {
    auto& cell = static_cast<MessageRowCell&>(listCell);
    const int width = cell.parentWidget() ? cell.parentWidget()->width() : this->width();
    if (cell.width() != width) cell.resize(width, std::max(cell.height(), 1));
    const MessagePtr& m = rows_[row].message;
    if (ChatLeftCell* reply = cell.replyCell()) {
        reply->setOnDelete([this](const MessagePtr& x) { deleteMessage(x); });
        reply->setOnDownloadItem([this](const FilePtr& f) { downloadMessageFile(f); });
        if (reply->fontSize() != fontSize_) reply->setFontSize(fontSize_);
        reply->setMessage(m);
        reply->setPrompt(tabItem_.conversation->prompt);
        return;
    }
    ChatRightCell* question = cell.questionCell();
    question->setFontSize(fontSize_);
    question->setMessage(m);
    question->setOnDelete([this](const MessagePtr& x) { deleteMessage(x); });
    question->setOnSelectItemAction([this](const FilePtr& f) { previewMessageFile(f); });
}

void ChatListView::recycle(ListCell& listCell, std::size_t) {
    auto& cell = static_cast<MessageRowCell&>(listCell);
    if (ChatLeftCell* reply = cell.replyCell()) {
        const MessagePtr& m = reply->message();
        const auto& loading = engine_.replies->loadingMessages().value();
        const bool streaming = m && std::ranges::any_of(loading, [&](const auto& entry) {
                                   return entry.second && entry.second->id == m->id;
                               });
        // Only a real measurement is kept: a reply still streaming, still
        // loading its page or never rendered keeps the height it had.
        if (m && !streaming)
            if (const auto measured = reply->measuredHeight()) m->markdownH = *measured;
        reply->prepareForReuse();
    }
    QTimer::singleShot(0, this, [this] { collectWebViews(); });
}

void ChatListView::widthChanged() {
    // A reply wraps into other lines at another width. Those in view measure
    // again as their pages wrap anew; the others forget the height they
    // were measured at and are measured when they are next shown.
    std::vector<const ChatMessage*> shown;
    for (const auto& [row, cell] : list_->liveCells())
        if (ChatLeftCell* reply = static_cast<MessageRowCell*>(cell)->replyCell())
            if (reply->message()) shown.push_back(reply->message().get());
    for (Row& row : rows_) {
        ChatMessage& m = *row.message;
        if (m.role != Chat::Role::assistant || std::ranges::find(shown, &m) != shown.end())
            continue;
        m.markdownH = 0;
        row.height = 0;  // nothing the next diff needs to tell the list
    }
}

void ChatListView::collectWebViews() {
    if (services_.cells.webViews) services_.cells.webViews->collectDetachedWebViews();
}

void ChatListView::rowHeightChanged(MessageRowCell* cell) {
    if (ChatLeftCell* reply = cell->replyCell()) {
        const int chrome = cell->chromeHeight();
        if (reply->measuredHeight() && chrome > 0) replyChrome_ = chrome;
        // The reply being written stays in view unless the reader left it.
        if (followed_ && reply->message() == followed_) keepEndInView();
    }
}

void ChatListView::keepEndInView() {
    // Once per turn of the event loop, after the list has taken in the new
    // height (it hears of it after this page): a burst of renders scrolls
    // once, to where the end is then.
    if (endScrollPending_ || shouldFreeScrolling_) return;
    endScrollPending_ = true;
    QTimer::singleShot(0, this, [this] {
        endScrollPending_ = false;
        if (followed_ && !shouldFreeScrolling_ && !rows_.empty())
            list_->scrollToRow(rows_.size() - 1, false);
    });
}

// ---- following a reply ------------------------------------------------------

void ChatListView::follow(const MessagePtr& reply) {
    followed_ = reply;
    setStopState(static_cast<int>(ChatState::stop));
    list_->setFollowing(!shouldFreeScrolling_);
    keepEndInView();
}

void ChatListView::release() {
    // The list keeps following its end while the reader is there: a reply
    // whose last render lands after this still shows its end.
    followed_.reset();
}

void ChatListView::scrolled(int value) {
    const int dy = value - lastOffsetY_;
    lastOffsetY_ = value;
    // The list moving itself (rows above measured, the range shrinking) is
    // not the reader scrolling.
    if (list_->isAdjusting()) return;
    if (dy < 0 && -dy > freeScrollThreshold && followed_) {
        shouldFreeScrolling_ = true;
        list_->setFollowing(false);
    }
}

// ---- stop, regenerate, delete, errors -----------------------------------------

void ChatListView::setStopState(int state) {
    stopView_->state = static_cast<ChatState>(state);
    stopView_->updateAppearance();
}

void ChatListView::stopGenerating() {
    duties_->stopGenerating();
}

void ChatListView::regenerate() {
    if (tabItem_.conversation->messages.empty()) return;
    setStopState(static_cast<int>(ChatState::stop));
    engine_.replies->regenerateReply(tabItem_.conversation);
}

void ChatListView::deleteMessage(const MessagePtr& message) {
    engine_.replies->deleteMessage(message, tabItem_.conversation);
    if (tabItem_.conversation->messages.empty())
        setStopState(static_cast<int>(ChatState::regenerate));
}

void ChatListView::showError(const ChatError& error) {
    const std::string message = error.message();
    // Both are fixed in the settings: the window opens where, and the toast
    // goes over whatever window is in front.
    if (error.errorCase() == ChatError::Case::unauthorized ||
        error.errorCase() == ChatError::Case::notSetUp) {
        if (services_.openAccountSettings) services_.openAccountSettings(error.backEnd());
        services_.toast.show(ToastKind::error, nullptr, message, std::nullopt, toastSeconds);
        return;
    }
    services_.toast.show(ToastKind::error, this, message, std::nullopt, toastSeconds);
}

// ---- sending ----------------------------------------------------------------

void ChatListView::sendMessage(const QString& qtext) {
    MessageDraft draft{
        .text = qtext.toStdString(),
        .chips = fileBar_->items(),
        .conversationId = tabItem_.conversation->id,
        .api = tabItem_.prompt.api,
        .model = engine_.backEnd->selectModel().value(),
        .fontSize = fontSize_,
    };
    auto outcome = composer_.compose(draft);
    if (const auto* refusal = std::get_if<MessageRefusal>(&outcome)) {
        if (refusal->reason == MessageRefusal::Reason::empty) return;
        keepUnsent(qtext);
        services_.toast.show(ToastKind::info, this, refusal->message, std::nullopt, toastSeconds);
        return;
    }

    // The engine refuses a conversation it does not list (an assistants
    // page whose thread the service has not made, or refused to make) and
    // tells why; what was typed and attached stays for another try.
    if (engine_.replies->conversation(tabItem_.conversation->id)) {
        fileBar_->setItems({});
        updateFileBar();
    } else {
        keepUnsent(qtext);
    }
    engine_.replies->sendUserMessage(std::get<MessagePtr>(std::move(outcome)),
                                     tabItem_.conversation);
}

void ChatListView::keepUnsent(const QString& text) {
    // Nothing is sent and nothing typed is lost: the text goes back into
    // the field, the chips stay.
    inputBar_->textView()->setPlainText(text);
    inputBar_->updateInputHeight();
    inputBar_->textView()->setReadOnly(false);
    setStopState(static_cast<int>(ChatState::regenerate));
}

void ChatListView::updateFileBar() {
    fileBar_->reloadData();
    fileBar_->updateLayoutWidth();
    fileBar_->setVisible(!fileBar_->items().empty());
}

void ChatListView::addImageFiles(const QList<QUrl>& urls) {
    auto items = fileBar_->items();
    for (const QUrl& url : urls)
        items.push_back(composer_.imageChip(url.toString(QUrl::FullyEncoded).toStdString()));
    fileBar_->setItems(std::move(items));
    updateFileBar();
}

void ChatListView::attachChosenFiles(const QList<QUrl>& urls) {
    std::vector<std::string> addresses;
    for (const QUrl& url : urls)
        addresses.push_back(url.toString(QUrl::FullyEncoded).toStdString());
    fileBar_->show();
    fileBar_->indicator()->startAnimating();
    QPointer<ChatListView> self(this);
    tasks_.push_back(
        engine_.files->uploadFiles(std::move(addresses), [self](UploadedFiles uploaded) {
            if (!self) return;
            self->fileBar_->indicator()->stopAnimating();
            auto items = self->fileBar_->items();
            items.insert(items.end(), uploaded.files.begin(), uploaded.files.end());
            self->fileBar_->setItems(std::move(items));
            self->updateFileBar();
            if (!uploaded.failures.empty() && !uploaded.cancelled)
                self->services_.toast.show(ToastKind::error, self, uploaded.failureMessage(),
                                           std::nullopt, toastSeconds);
        }));
}

// ---- attachments --------------------------------------------------------------

void ChatListView::downloadMessageFile(const FilePtr& file) {
    if (!file) return;
    QPointer<ChatListView> self(this);
    NotificationCenter& notifications = services_.notifications;
    tasks_.push_back(engine_.files->downloadFile(
        *file, [self, file, &notifications](Result<std::filesystem::path> saved) {
            std::optional<std::string> error;
            if (!saved.isSuccess()) error = localizedDescription(saved.error());
            // The chip waits for this whatever the outcome.
            notifications.post(DownloadingFileStop::notification, DownloadingFileStop{file, error});
            if (!self) return;
            if (!saved.isSuccess()) {
                self->services_.toast.showError(saved.error(), self);
                return;
            }
            self->services_.toast.show(ToastKind::success, self,
                                       LocalizedText::downloadSuccessful.value(), std::nullopt,
                                       toastSeconds);
            if (self->services_.showDownloadedFile)
                self->services_.showDownloadedFile(saved.value());
        }));
}

void ChatListView::previewMessageFile(const FilePtr& file) {
    if (!file || !file->url) return;
    const std::filesystem::path path = pathFromFileUrl(*file->url);
    if (file->type == ChatFileType::image && !path.empty()) {
        if (!preview_) preview_ = new AttachmentPreview(this);
        if (preview_->toggle(path.string())) return;
    }
    QDesktopServices::openUrl(QUrl(QString::fromStdString(*file->url)));
}

// ---- font size and parking ----------------------------------------------------

void ChatListView::fontSizeChanged() {
    fontSize_ = clampedFontSize(services_.defaults.get(ChatDefaultsKeys::fontSize()));
    list_->reload();
}

void ChatListView::park() {
    if (parked_) return;
    parked_ = true;
    list_->park();
    collectWebViews();
}

void ChatListView::unpark() {
    if (!parked_) return;
    parked_ = false;
    list_->unpark();
}

void ChatListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    unpark();
}

void ChatListView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only a page the container put aside; a panel hidden as a whole keeps
    // its cells.
    if (!isVisibleTo(parentWidget())) park();
}

}  // namespace morlane
