#include "conversation/ChatRightCell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "conversation/ChatFileBar.h"
#include "conversation/ChatImageView.h"
#include "conversation/MessageCellParts.h"
#include "foundation/LocalizedText.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/LocalizedQString.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/SystemContentView.h"
#include "ui-kit/ViewStyle.h"

namespace morlane {

ChatRightCell::ChatRightCell(MessageCellServices services, QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName(QStringLiteral("ChatRightCell"));
    setupViews();
    applyFonts();
}

void ChatRightCell::setupViews() {
    nameLabel_ = makeLabel("nameLabel");
    nameLabel_->setText(text(LocalizedText::me));
    avatarContainer_ = new SystemContentView;
    avatarContainer_->setObjectName(QStringLiteral("avatarContainer"));
    avatarContainer_->setBackgroundColor(NamedColors::orange600());
    avatarContainer_->setFixedSize(28, 28);
    setCornerRadius(*avatarContainer_, 14);
    avatarImageView_ = makeLabel("avatarImageView");
    avatarImageView_->setAlignment(Qt::AlignCenter);
    const qreal ratio = devicePixelRatioF();
    QPixmap avatar = tintedPixmap(loadImageAsset("icon-avatar-logo").pixmap(QSize(18, 18) * ratio),
                                  QColor(255, 255, 255, 178));
    avatar.setDevicePixelRatio(ratio);
    avatarImageView_->setPixmap(avatar);
    auto* avatarBox = new QVBoxLayout(avatarContainer_);
    avatarBox->setContentsMargins(0, 0, 0, 0);
    avatarBox->addWidget(avatarImageView_);

    auto* header = new QHBoxLayout;
    header->addStretch(1);
    header->addWidget(nameLabel_);
    header->addWidget(avatarContainer_);

    contentLabel_ = makeLabel("contentLabel");
    contentLabel_->setWordWrap(true);
    contentLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* bubble = new SystemContentView;
    bubble_ = bubble;
    bubble->setObjectName(QStringLiteral("boxView"));
    bubble->setBackgroundColor(NamedColors::systemBlack10());
    setCornerRadius(*bubble, 8);
    auto* bubbleBox = new QVBoxLayout(bubble);
    bubbleBox->setContentsMargins(12, 8, 12, 8);
    bubbleBox->addWidget(contentLabel_);
    auto* body = new QHBoxLayout;
    body->addStretch(1);
    body->addWidget(bubble, 0);

    fileBarView_ = new ChatFileBar(services_.files);
    imageBarView_ = new ChatImageView(services_.images);
    QPointer<ChatRightCell> cell(this);
    imageBarView_->setOnSelectItemAction([cell](const std::shared_ptr<ChatMessageFile>& file) {
        if (cell && cell->onSelectItemAction_) cell->onSelectItemAction_(file);
    });
    auto* attachments = new QHBoxLayout;
    attachments->addStretch(1);
    attachments->addWidget(fileBarView_);
    attachments->addWidget(imageBarView_);

    tokenLabel_ = makeLabel("tokenLabel");
    timeLabel_ = makeLabel("timeLabel");
    copyButton_ = makeFooterButton("copyButton", "square.filled.on.square",
                                   text(LocalizedText::copyToClipboard));
    removeButton_ = makeFooterButton("removeButton", "trash", text(LocalizedText::deleteMessage));
    connect(copyButton_, &QToolButton::clicked, this, [this] { copyAction(); });
    connect(removeButton_, &QToolButton::clicked, this, [this] { removeAction(); });
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(tokenLabel_);
    footer->addSpacing(8);
    footer->addWidget(timeLabel_);
    footer->addWidget(copyButton_);
    footer->addWidget(removeButton_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 6);
    column->setSpacing(6);
    column->addLayout(header);
    column->addLayout(body);
    column->addLayout(attachments);
    column->addLayout(footer);
    fileBarView_->hide();
    imageBarView_->hide();
}

void ChatRightCell::setFontSize(int size) {
    fontSize_ = size;
    applyFonts();
}

void ChatRightCell::applyFonts() {
    const int s = fontSize_;
    setPixelFont(*contentLabel_, s);
    fitBubble();
    setPixelFont(*nameLabel_, s + 1, QFont::Medium);
    setPixelFont(*timeLabel_, s - 1);
    setPixelFont(*removeButton_, s - 2, QFont::Normal, true);
    setPixelFont(*copyButton_, s - 2, QFont::Normal, true);
    setPixelFont(*tokenLabel_, s - 2);
}

void ChatRightCell::setMessage(MessagePtr message) {
    message_ = std::move(message);
    configure();
}

void ChatRightCell::configure() {
    if (!message_) return;
    const ChatMessage& m = *message_;
    contentLabel_->setText(QString::fromStdString(m.content));
    fitBubble();
    timeLabel_->setText(QString::fromStdString(m.dateTime()));
    tokenLabel_->setText(QStringLiteral("token: %1").arg(m.token));

    fileBarView_->setContentInsets({});
    fileBarView_->setItems(m.files);
    fileBarView_->reloadData();
    fileBarView_->updateLayoutWidth();
    imageBarView_->setItems(m.files);
    imageBarView_->reloadImages();

    const auto kind = m.attachmentType();
    fileBarView_->setVisible(kind == ChatFileType::file);
    imageBarView_->setVisible(kind == ChatFileType::image);
}

void ChatRightCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitBubble();
}

void ChatRightCell::fitBubble() {
    const QMargins padding = bubble_->layout()->contentsMargins();
    const int room = padding.left() + padding.right() + 2;
    const QFontMetrics metrics(contentLabel_->font());
    int longest = 0;
    for (const QString& line : contentLabel_->text().split(QLatin1Char('\n')))
        longest = std::max(longest, metrics.horizontalAdvance(line));
    const int widest = std::max(120, width() * 3 / 4);
    bubble_->setFixedWidth(std::min(longest + room, widest));
}

void ChatRightCell::copyAction() {
    if (!message_) return;
    copyWithFeedback(QString::fromStdString(message_->content), *copyButton_, services_.scheduler,
                     restores_);
}

void ChatRightCell::removeAction() {
    if (onDelete_) onDelete_(message_);
}

}  // namespace morlane
