#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversation/MessageCellParts.h"
#include "conversation/MessageCellServices.h"
#include "platform/Cancellable.h"
#include "store/ChatAssistant.h"
#include "store/ChatMessage.h"

class QGraphicsOpacityEffect;
class QLabel;
class QToolButton;

namespace morlane {

class ChatFileBar;
class LabelImageTarget;
class MarkdownView;
class PublishedLink;
class SystemContentView;
class WebViewLease;
class ZelActivityIndicatorView;

// The row of one assistant reply: avatar and name, the reply rendered as
// Markdown in a pooled web view (a spinner while it is empty), its files,
// and a footer with character and token counts, the time, copy and delete.
// It follows its reply while it streams (the engine's message changes), sizes
// itself to the rendered height and stores that height in the message, so a
// reply measured once shows at its final height at once later.
class ChatLeftCell final : public QWidget {
    Q_OBJECT
public:
    using MessagePtr = std::shared_ptr<ChatMessage>;
    using FileAction = std::function<void(const std::shared_ptr<ChatMessageFile>&)>;

    static constexpr double markdownMinH = 57;

    explicit ChatLeftCell(MessageCellServices services, QWidget* parent = nullptr);
    ~ChatLeftCell() override;

    int fontSize() const { return fontSize_; }
    // Applies the fonts at once; set it before the message.
    void setFontSize(int size);
    const MessagePtr& message() const { return message_; }
    // Follows `message` from now on, and no other.
    void setMessage(MessagePtr message);
    const std::optional<ChatAssistant>& prompt() const { return prompt_; }
    void setPrompt(ChatAssistant prompt);
    void setOnDelete(std::function<void(const MessagePtr&)> onDelete) {
        onDelete_ = std::move(onDelete);
    }
    void setOnDownloadItem(FileAction action) { onDownloadItem_ = std::move(action); }

    // Lets go of the reply's view state for another row: empty text, the
    // smallest height, no reply followed (no message until the next one).
    void prepareForReuse();

    // The height the Markdown box shows.
    double markdownHeight() const;
    // The height measured for the message's current text at the cell's font
    // size, or stored for it; empty while unmeasured. What the page may keep
    // when the row goes.
    std::optional<double> measuredHeight() const;
    // Whether the box shows a height its page measured for this message
    // rather than a guess: for its current text, or for an earlier one (a
    // reply streaming faster than its page renders is measured a render
    // behind its text, every time).
    bool boxIsMeasured() const { return measuredHeight().has_value() || measured_.has_value(); }

    MarkdownView* markdownView() const;

    void copyAction();
    void removeAction();

signals:
    // The reply's shown height changed (also while it streams).
    void heightChanged(double height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Measured {
        std::string text;
        int fontSize = 0;
        double height = 0;
    };

    void setupViews();
    QWidget* buildFooter();
    void applyFonts();
    void bindMessage();
    void refresh();
    void showFiles();
    void showEndMark();
    void colorEndMark();
    void updateContent(const std::string& text);
    void render(const std::string& text, bool fontChanged);
    void updateMarkdownHeight(double reported, const std::string& text);
    void setBoxHeight(double height);
    // Gives the reply's view the box's width and its height, or more while
    // the reply grows.
    void placeMarkdownView();
    // The part of the Markdown box that the list's viewport shows.
    struct ShownPart {
        int top = 0;
        int bottom = 0;
        int viewportHeight = 0;
    };
    ShownPart shownPart() const;
    // The parents up to the list's viewport, whose moves scroll the cell.
    void watchParents();
    void letGoOfHeight();
    void showAssistant();

    MessageCellServices services_;
    std::unique_ptr<WebViewLease> lease_;
    ZelActivityIndicatorView* indicator_ = nullptr;
    QLabel* characterLabel_ = nullptr;
    SystemContentView* boxView_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    ChatFileBar* fileBarView_ = nullptr;
    QWidget* footerStackView_ = nullptr;
    QGraphicsOpacityEffect* footerOpacity_ = nullptr;
    QLabel* avatarImageView_ = nullptr;
    SystemContentView* avatarContainer_ = nullptr;
    SystemContentView* markdownBoxView_ = nullptr;
    SystemContentView* indicatorBoxView_ = nullptr;
    QLabel* tokenLabel_ = nullptr;
    QLabel* endedByErrorLabel_ = nullptr;
    QToolButton* removeButton_ = nullptr;
    QToolButton* copyButton_ = nullptr;
    std::function<void(const MessagePtr&)> onDelete_;
    FileAction onDownloadItem_;
    int fontSize_ = 13;
    MessagePtr message_;
    std::optional<ChatAssistant> prompt_;

    QPointer<PublishedLink> bindings_;
    std::shared_ptr<LabelImageTarget> avatarTarget_;
    std::vector<Cancellable> restores_;
    // What the cell last showed of its message, to redo only what changed.
    std::optional<ChatMessage::FileList> shownFiles_;
    std::optional<Measured> measured_;
    // Counts the reply's characters for the footer, at every frame while it
    // streams.
    CharacterCounter characters_;
    // The message whose stored height this cell last wrote, and whether it
    // was still streaming then.
    MessagePtr heightWrittenTo_;
    bool heightWrittenWhileStreaming_ = false;
    bool cachedHeightShown_ = false;
    std::vector<QPointer<QWidget>> watchedParents_;
};

}  // namespace morlane
