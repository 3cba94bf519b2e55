#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "conversation/MessageCellServices.h"
#include "platform/Cancellable.h"
#include "store/ChatMessage.h"

class QLabel;
class QToolButton;

namespace morlane {

class ChatFileBar;
class ChatImageView;
class SystemContentView;

// The row of a message the user sent: "Me" and the avatar, the text as
// plain text, its files (chips) or images (tiles), and a footer with the
// token count, the time, copy and delete. It shows the message as it is when
// set; a later change shows when the owner sets the message again.
class ChatRightCell final : public QWidget {
    Q_OBJECT
public:
    using MessagePtr = std::shared_ptr<ChatMessage>;
    using FileAction = std::function<void(const std::shared_ptr<ChatMessageFile>&)>;

    explicit ChatRightCell(MessageCellServices services, QWidget* parent = nullptr);

    int fontSize() const { return fontSize_; }
    // Applies the fonts at once; set it before the message.
    void setFontSize(int size);
    const MessagePtr& message() const { return message_; }
    void setMessage(MessagePtr message);
    void setOnDelete(std::function<void(const MessagePtr&)> onDelete) {
        onDelete_ = std::move(onDelete);
    }
    void setOnSelectItemAction(FileAction action) { onSelectItemAction_ = std::move(action); }

    void copyAction();
    void removeAction();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupViews();
    // The bubble is as wide as its longest line, at most three quarters of
    // the row; longer text wraps inside it.
    void fitBubble();
    void applyFonts();
    void configure();

    MessageCellServices services_;
    QLabel* timeLabel_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLabel* avatarImageView_ = nullptr;
    QLabel* contentLabel_ = nullptr;
    SystemContentView* bubble_ = nullptr;
    SystemContentView* avatarContainer_ = nullptr;
    QLabel* tokenLabel_ = nullptr;
    QToolButton* copyButton_ = nullptr;
    QToolButton* removeButton_ = nullptr;
    ChatFileBar* fileBarView_ = nullptr;
    ChatImageView* imageBarView_ = nullptr;
    std::function<void(const MessagePtr&)> onDelete_;
    FileAction onSelectItemAction_;
    int fontSize_ = 13;
    MessagePtr message_;
    std::vector<Cancellable> restores_;
};

}  // namespace morlane
