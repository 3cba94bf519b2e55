#include "conversation/ChatLeftCell.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "conversation/ChatFileBar.h"
#include "conversation/ChatImageItemCell.h"
#include "conversation/LabelImageTarget.h"
#include "conversation/MessageCellParts.h"
#include "conversation/core/ReplyViewWindow.h"
#include "conversation/markdown/MarkdownView.h"
#include "conversation/markdown/WebViewLease.h"
#include "engine/ChatReplies.h"
#include "foundation/LocalizedText.h"
#include "platform/qt/PublishedBinding.h"
#include "store/ImageLoader.h"
#include "ui-kit/LocalizedQString.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/PinToEdges.h"
#include "ui-kit/SystemContentView.h"
#include "ui-kit/ViewStyle.h"
#include "ui-kit/indicator/ZelActivityIndicatorView.h"

namespace morlane {

namespace {

constexpr int kAvatarSide = 28;

}  // namespace

ChatLeftCell::ChatLeftCell(MessageCellServices services, QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName(QStringLiteral("ChatLeftCell"));
    setupViews();
    applyFonts();
}

ChatLeftCell::~ChatLeftCell() {
    letGoOfHeight();
}

MarkdownView* ChatLeftCell::markdownView() const {
    return lease_ ? lease_->view() : nullptr;
}

void ChatLeftCell::setupViews() {
    avatarContainer_ = new SystemContentView;
    avatarContainer_->setObjectName(QStringLiteral("avatarContainer"));
    avatarContainer_->setBackgroundColor(palette().color(QPalette::Base));
    avatarContainer_->setFixedSize(kAvatarSide, kAvatarSide);
    setCornerRadius(*avatarContainer_, 6);
    avatarImageView_ = makeLabel("avatarImageView");
    avatarImageView_->setAlignment(Qt::AlignCenter);
    pinToEdges(*avatarContainer_, *avatarImageView_, QMargins(3, 3, 3, 3));
    avatarTarget_ = std::make_shared<LabelImageTarget>(*avatarImageView_, QSize(22, 22));
    avatarTarget_->showPlaceholder(placeholderImage(22));
    nameLabel_ = makeLabel("nameLabel");
    auto* header = new QHBoxLayout;
    header->addWidget(avatarContainer_);
    header->addWidget(nameLabel_);
    header->addStretch(1);

    markdownBoxView_ = new SystemContentView;
    markdownBoxView_->setObjectName(QStringLiteral("markdownBoxView"));
    markdownBoxView_->setBackgroundColor(NamedColors::whiteGray500());
    setCornerRadius(*markdownBoxView_, 8);
    markdownBoxView_->setFixedHeight(static_cast<int>(markdownMinH));
    if (services_.webViews) {
        lease_ = std::make_unique<WebViewLease>(*services_.webViews, *this);
        // Placed by hand, not by a layout: a streaming reply's view may be
        // taller than its box (see placeMarkdownView). A view given back by
        // another cell was hidden on its way to the pool: shown here, or the
        // reply renders into a view nobody sees.
        lease_->view()->setParent(markdownBoxView_);
        lease_->view()->show();
        markdownBoxView_->installEventFilter(this);
    }

    indicatorBoxView_ = new SystemContentView;
    indicatorBoxView_->setObjectName(QStringLiteral("indicatorBoxView"));
    indicatorBoxView_->setBackgroundColor(NamedColors::whiteGray500());
    setCornerRadius(*indicatorBoxView_, 8);
    indicatorBoxView_->setFixedSize(72, 40);
    indicator_ =
        new ZelActivityIndicatorView(QRect(0, 0, 40, 24), ZelActivityIndicatorType::ballPulse,
                                     NamedColors::grayBrown().color(), 0.0);
    indicator_->setObjectName(QStringLiteral("indicator"));
    pinToEdges(*indicatorBoxView_, *indicator_, QMargins(16, 8, 16, 8));
    indicator_->startAnimating();
    auto* indicatorRow = new QHBoxLayout;
    indicatorRow->addWidget(indicatorBoxView_);
    indicatorRow->addStretch(1);

    fileBarView_ = new ChatFileBar(services_.files);
    fileBarView_->setContentInsets({});
    QPointer<ChatLeftCell> cell(this);
    fileBarView_->setOnDownloadItem([cell](const std::shared_ptr<ChatMessageFile>& file) {
        if (cell && cell->onDownloadItem_) cell->onDownloadItem_(file);
    });
    fileBarView_->hide();
    auto* filesRow = new QHBoxLayout;
    filesRow->addWidget(fileBarView_);
    filesRow->addStretch(1);

    // A reply cut short by an error says so under its text, for as long as
    // it is kept: the toast that told of the error goes after 3 seconds.
    endedByErrorLabel_ = makeLabel("endedByErrorLabel");
    endedByErrorLabel_->setText(text(LocalizedText::replyEndedByError));
    endedByErrorLabel_->setWordWrap(true);
    endedByErrorLabel_->hide();
    colorEndMark();

    boxView_ = new SystemContentView;
    boxView_->setObjectName(QStringLiteral("boxView"));
    boxView_->setUsesDynamicBackgroundColor(false);
    auto* column = new QVBoxLayout(boxView_);
    column->setContentsMargins(16, 10, 16, 6);
    column->setSpacing(6);
    column->addLayout(header);
    column->addWidget(markdownBoxView_);
    column->addLayout(indicatorRow);
    column->addLayout(filesRow);
    column->addWidget(endedByErrorLabel_);
    column->addWidget(buildFooter());
    pinToEdges(*this, *boxView_);
}

QWidget* ChatLeftCell::buildFooter() {
    characterLabel_ = makeLabel("characterLabel");
    characterLabel_->setText(text(LocalizedText::characterCount));
    tokenLabel_ = makeLabel("tokenLabel");
    timeLabel_ = makeLabel("timeLabel");
    copyButton_ = makeFooterButton("copyButton", "square.filled.on.square",
                                   text(LocalizedText::copyToClipboard));
    removeButton_ = makeFooterButton("removeButton", "trash", text(LocalizedText::deleteMessage));
    connect(copyButton_, &QToolButton::clicked, this, [this] { copyAction(); });
    connect(removeButton_, &QToolButton::clicked, this, [this] { removeAction(); });
    footerStackView_ = new QWidget;
    footerStackView_->setObjectName(QStringLiteral("footerStackView"));
    footerOpacity_ = new QGraphicsOpacityEffect(footerStackView_);
    footerOpacity_->setOpacity(1.0);
    footerStackView_->setGraphicsEffect(footerOpacity_);
    auto* row = new QHBoxLayout(footerStackView_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(characterLabel_);
    row->addSpacing(8);
    row->addWidget(tokenLabel_);
    row->addSpacing(8);
    row->addWidget(timeLabel_);
    row->addWidget(copyButton_);
    row->addWidget(removeButton_);
    row->addStretch(1);
    return footerStackView_;
}

void ChatLeftCell::setFontSize(int size) {
    fontSize_ = size;
    applyFonts();
}

void ChatLeftCell::applyFonts() {
    const int s = fontSize_;
    if (markdownView()) markdownView()->setFontSize(s);
    setPixelFont(*nameLabel_, s + 1, QFont::Medium);
    setPixelFont(*timeLabel_, s - 1);
    setPixelFont(*removeButton_, s - 2, QFont::Normal, true);
    setPixelFont(*copyButton_, s - 2, QFont::Normal, true);
    setPixelFont(*tokenLabel_, s - 2);
    setPixelFont(*endedByErrorLabel_, s - 1);
}

void ChatLeftCell::colorEndMark() {
    // A label takes the text colour of its background: in the list, whose
    // viewport is of the base colour, that is Text, not WindowText. The role
    // is fixed so that the red below is the one drawn.
    endedByErrorLabel_->setForegroundRole(QPalette::WindowText);
    QPalette colors = endedByErrorLabel_->palette();
    colors.setColor(QPalette::WindowText, NamedColors::red().color());
    endedByErrorLabel_->setPalette(colors);
}

void ChatLeftCell::setMessage(MessagePtr message) {
    if (message_ != message) letGoOfHeight();
    message_ = std::move(message);
    bindMessage();
}

void ChatLeftCell::bindMessage() {
    delete bindings_.data();
    shownFiles_.reset();
    if (!message_) return;
    if (services_.engine) {
        const std::string id = message_->id;
        const std::string conversation = message_->conversationId;
        bindings_ = bindPublished(services_.engine->messageChanges(), this,
                                  [this, id, conversation](const MessageChange& change) {
                                      const bool mine = change.messageId == id ||
                                                        (change.messageId.empty() &&
                                                         change.conversationId == conversation);
                                      if (mine && message_ && message_->id == id) refresh();
                                  });
    }
    refresh();
    timeLabel_->setText(QString::fromStdString(message_->dateTime()));
}

void ChatLeftCell::refresh() {
    updateContent(message_->content);
    showEndMark();
    placeMarkdownView();
    tokenLabel_->setText(QStringLiteral("Token: %1").arg(message_->token));
    if (!shownFiles_ || *shownFiles_ != message_->files) showFiles();
}

void ChatLeftCell::showEndMark() {
    // Nothing arrived: the reply goes, and the toast says why.
    const bool marked = message_->endedByError && !message_->content.empty();
    if (endedByErrorLabel_->isVisibleTo(this) == marked) return;
    endedByErrorLabel_->setVisible(marked);
    // The row grows or shrinks by the line.
    emit heightChanged(markdownHeight());
}

void ChatLeftCell::showFiles() {
    shownFiles_ = message_->files;
    fileBarView_->setVisible(!message_->files.empty());
    fileBarView_->setItems(message_->files);
    fileBarView_->reloadData();
    fileBarView_->updateLayoutWidth();
}

void ChatLeftCell::updateContent(const std::string& content) {
    const bool empty = content.empty();
    footerOpacity_->setOpacity(empty ? 0.01 : 1.0);
    markdownBoxView_->setVisible(!empty);
    indicatorBoxView_->setVisible(empty);
    characterLabel_->setText(QStringLiteral("%1: %2")
                                 .arg(text(LocalizedText::characterCount))
                                 .arg(characters_.count(content)));
    MarkdownView* view = markdownView();
    if (!view) return;
    const ChatMessage& m = *message_;
    const bool stored = m.isLoaded && m.markdownH > 0;
    cachedHeightShown_ = stored && m.fontSize == fontSize_;
    if (cachedHeightShown_) {
        view->setContent(content);
        setBoxHeight(m.markdownH);
    } else {
        render(content, stored);
    }
    QPointer<ChatLeftCell> cell(this);
    const MessagePtr shown = message_;
    view->setOnImageSizeChange([cell, shown](double height) {
        if (cell && cell->message_ == shown) cell->updateMarkdownHeight(height, shown->content);
    });
}

void ChatLeftCell::render(const std::string& content, bool fontChanged) {
    MarkdownView* view = markdownView();
    // The view measures only what it renders: text it already shows at
    // another font size, or never measured, is rendered afresh.
    const bool measuredNow =
        measured_ && measured_->text == content && measured_->fontSize == fontSize_;
    if (view->currentContent() == content && !measuredNow) view->setContent({});
    QPointer<ChatLeftCell> cell(this);
    const MessagePtr shown = message_;
    view->setContent(content, [cell, shown, content, fontChanged](double height) {
        if (!cell || cell->message_ != shown) return;
        cell->updateMarkdownHeight(height, content);
        if (fontChanged) {
            shown->fontSize = cell->fontSize_;
            if (cell->services_.engine) cell->services_.engine->saveMessage(shown);
        }
    });
}

void ChatLeftCell::updateMarkdownHeight(double reported, const std::string& content) {
    const double height = std::max(markdownMinH, reported);
    setBoxHeight(height);
    message_->markdownH = height;
    heightWrittenTo_ = message_;
    heightWrittenWhileStreaming_ = !message_->isLoaded;
    measured_ = Measured{content, fontSize_, height};
    emit heightChanged(height);
}

namespace {

// The viewport of the scrolled list the widget is in, else its window.
QWidget* clippingViewport(const QWidget& widget) {
    for (QWidget* w = widget.parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        if ((area && area->viewport() == w) || w->isWindow()) return w;
    }
    return widget.window();
}

bool movesTheCell(QEvent::Type type) {
    return type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show;
}

}  // namespace

bool ChatLeftCell::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == markdownBoxView_ && (type == QEvent::Resize || type == QEvent::Move)) {
        placeMarkdownView();
    } else if (watched != markdownBoxView_ && watched->isWidgetType()) {
        if (type == QEvent::ParentChange) watchParents();
        if (movesTheCell(type) || type == QEvent::ParentChange) placeMarkdownView();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatLeftCell::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        watchParents();
        placeMarkdownView();
    }
    if (event->type() == QEvent::PaletteChange) colorEndMark();
}

void ChatLeftCell::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeMarkdownView();
}

void ChatLeftCell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeMarkdownView();
}

void ChatLeftCell::watchParents() {
    for (const auto& w : watchedParents_)
        if (w) w->removeEventFilter(this);
    watchedParents_.clear();
    QWidget* viewport = clippingViewport(*this);
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        watchedParents_.emplace_back(w);
        if (w == viewport) break;
    }
}

ChatLeftCell::ShownPart ChatLeftCell::shownPart() const {
    QWidget* viewport = clippingViewport(*markdownBoxView_);
    const int boxTop = markdownBoxView_->mapTo(viewport, QPoint(0, 0)).y();
    const int box = markdownBoxView_->height();
    const int top = std::clamp(-boxTop, 0, box);
    return {top, std::clamp(viewport->height() - boxTop, top, box), viewport->height()};
}

// A reply taller than the list shows through a window of its page around the
// part in view; the window follows as the list scrolls the cell.
void ChatLeftCell::placeMarkdownView() {
    MarkdownView* view = markdownView();
    // A hidden cell (being given a new row, or on its way to be reused) is
    // placed when it shows: every size it passes through meanwhile would
    // make its view allocate a new drawing surface.
    if (!view || view->parentWidget() != markdownBoxView_ || !isVisible()) return;
    const bool growing = message_ && !message_->isLoaded;
    const ShownPart part = shownPart();
    const ReplyViewWindow window =
        ReplyViewWindow::place(markdownBoxView_->height(), part.top, part.bottom,
                               part.viewportHeight, {view->pageTop(), view->height()}, growing);
    const QRect place(0, window.top, markdownBoxView_->width(), window.height);
    if (view->geometry() != place) view->setGeometry(place);
    view->setPageTop(window.top);
}

void ChatLeftCell::setBoxHeight(double height) {
    const int pixels = static_cast<int>(std::ceil(height));
    if (markdownBoxView_->height() != pixels || markdownBoxView_->minimumHeight() != pixels)
        markdownBoxView_->setFixedHeight(pixels);
}

double ChatLeftCell::markdownHeight() const {
    return markdownBoxView_->minimumHeight();
}

std::optional<double> ChatLeftCell::measuredHeight() const {
    if (!message_) return std::nullopt;
    if (measured_ && measured_->text == message_->content && measured_->fontSize == fontSize_)
        return measured_->height;
    if (cachedHeightShown_) return message_->markdownH;
    return std::nullopt;
}

void ChatLeftCell::letGoOfHeight() {
    // A height written while the reply streamed, or for text that has
    // changed since, is not the reply's height: measured again next time.
    if (heightWrittenTo_ && heightWrittenTo_ == message_) {
        const bool stale =
            heightWrittenWhileStreaming_ || !measured_ || measured_->text != message_->content;
        if (stale) message_->markdownH = 0;
    }
    heightWrittenTo_.reset();
    measured_.reset();
    cachedHeightShown_ = false;
}

void ChatLeftCell::prepareForReuse() {
    letGoOfHeight();
    delete bindings_.data();
    // A render still waiting in the view is answered with the height of
    // whatever the view renders next: without a message, that answer finds
    // no reply to write it to.
    message_.reset();
    if (MarkdownView* view = markdownView()) view->setContent({});
    setBoxHeight(markdownMinH);
}

void ChatLeftCell::setPrompt(ChatAssistant prompt) {
    prompt_ = std::move(prompt);
    showAssistant();
}

void ChatLeftCell::showAssistant() {
    nameLabel_->setText(QString::fromStdString(prompt_->name));
    std::optional<std::string> url;
    if (prompt_->tabIcon) url = prompt_->tabIcon->url;
    if (services_.bundle) url = prompt_->iconURL(*services_.bundle);
    if (services_.images) services_.images->setImage(avatarTarget_, url, placeholderImage(22), 30);
}

void ChatLeftCell::copyAction() {
    if (!message_) return;
    copyWithFeedback(QString::fromStdString(message_->content), *copyButton_, services_.scheduler,
                     restores_);
}

void ChatLeftCell::removeAction() {
    if (onDelete_ && message_) onDelete_(message_);
}

}  // namespace morlane
