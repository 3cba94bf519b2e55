#pragma once

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversation/ListCell.h"
#include "conversation/MessageCellServices.h"
#include "conversation/core/MessageComposer.h"
#include "engine/PageBarItem.h"
#include "engine/ReplyDuties.h"
#include "foundation/Task.h"
#include "platform/Cancellable.h"
#include "store/ChatMessage.h"

class QToolButton;
class QUrl;

namespace morlane {

class AttachmentPreview;
class ChatError;
class ChatFileBar;
class ChatInputBar;
class ChatStopView;
class ChatBackEnd;
class ChatFileTransfers;
class ChatReplies;
class ChatTabs;
class Defaults;
class MessageListView;
class MessageRowCell;
class NotificationCenter;
class OpenPanelPresenting;
class ScreenshotTaking;
class Toast;
class TokenCounter;

// One conversation page: the tab's messages in a virtualised list (replies
// rendered, questions as text with their files), the stop control, the
// chips of the message being written and the input bar, with the tool bar
// on top. It sends what the composer makes of the typed text and chips,
// drives stop, regenerate and delete, shows errors, keeps a streaming reply
// in view unless the reader scrolled up, and keeps the measured heights of
// replies so they show at their size at once next time. Main thread.
class ChatListView final : public QWidget, private ListRows {
public:
    struct Services {
        MessageCellServices cells;
        Defaults& defaults;
        NotificationCenter& notifications;
        Toast& toast;
        const TokenCounter& tokens;
        OpenPanelPresenting* openPanel = nullptr;
        ScreenshotTaking* screenshot = nullptr;
        // The tool bar of the page, none: no tool bar.
        std::function<QWidget*()> makeToolBar;
        // Opens the settings window on the account pane: on the tab of this
        // back end ("buildIn", "openai", "azure") when one lacks a setting,
        // on the tab last shown when given none (a sign-in is due).
        std::function<void(const std::string& backEnd)> openAccountSettings;
        // Shows a downloaded file in the file manager.
        std::function<void(const std::filesystem::path&)> showDownloadedFile;
        // Registers a save waiting on a timer, so quitting runs it first.
        std::function<Cancellable(std::function<void()>)> registerPendingSave;
        // Shows the history of past conversations at the pressed button;
        // none: no history button.
        std::function<void(QWidget& button)> showHistory;
    };

    // The parts of the engine the page uses: it sends, stops, deletes and
    // regenerates through the replies and moves files through the transfers;
    // of the tabs and the back end it only reads the selected tab (to take
    // the focus) and the selected model (whether it reads images).
    struct Engine {
        std::shared_ptr<ChatReplies> replies;
        std::shared_ptr<ChatFileTransfers> files;
        std::shared_ptr<const ChatTabs> tabs;
        std::shared_ptr<const ChatBackEnd> backEnd;
    };

    ChatListView(Services services, Engine engine, PageBarItem tabItem, QWidget* parent = nullptr);
    ~ChatListView() override;

    const PageBarItem& tabItem() const { return tabItem_; }
    MessageListView* listView() const { return list_; }
    ChatInputBar* inputBar() const { return inputBar_; }
    ChatStopView* stopView() const { return stopView_; }
    ChatFileBar* fileBar() const { return fileBar_; }
    QWidget* toolBar() const { return toolBar_; }
    QToolButton* historyButton() const { return historyButton_; }
    // The messages the list shows, in order.
    std::vector<std::shared_ptr<ChatMessage>> items() const;
    bool shouldFreeScrolling() const { return shouldFreeScrolling_; }
    int fontSize() const { return fontSize_; }
    AttachmentPreview* preview() const;

    // The actions of the page's controls, also reachable for tests.
    void sendMessage(const QString& text);
    void addImageFiles(const QList<QUrl>& urls);
    void attachChosenFiles(const QList<QUrl>& urls);
    void stopGenerating();
    void regenerate();
    void deleteMessage(const std::shared_ptr<ChatMessage>& message);
    void downloadMessageFile(const std::shared_ptr<ChatMessageFile>& file);
    void previewMessageFile(const std::shared_ptr<ChatMessageFile>& file);

    // A tab not shown gives its cells and their web views back; shown
    // again, it finds its place, typed text and chips as they were.
    void park();
    void unpark();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What a row showed when the list last took it in: a message is
    // changed when its text or its height differ from this.
    struct Row {
        std::shared_ptr<ChatMessage> message;
        std::string text;
        double height = 0;
    };

    void setupViews();
    void bindInputBar();
    void bindConversation();
    void reloadWithDiff(const std::vector<std::shared_ptr<ChatMessage>>& messages);
    // Applies the staged changes to the rows and the list; false when
    // there were none.
    bool applyStages(const std::vector<Row>& next);
    void setStopState(int state);
    void showError(const ChatError& error);
    void follow(const std::shared_ptr<ChatMessage>& reply);
    void release();
    void scrolled(int value);
    void rowHeightChanged(MessageRowCell* cell);
    void keepEndInView();
    void fontSizeChanged();
    void updateFileBar();
    // A message that is not sent: its text back in the field, its chips kept.
    void keepUnsent(const QString& text);
    void collectWebViews();

    // ListRows
    std::size_t rowCount() const override { return rows_.size(); }
    int kind(std::size_t row) const override;
    double estimatedHeight(std::size_t row, int width) const override;
    ListCell* makeCell(int kind, QWidget* parent) override;
    void configure(ListCell& cell, std::size_t row) override;
    void recycle(ListCell& cell, std::size_t row) override;
    void widthChanged() override;

    Services services_;
    Engine engine_;
    PageBarItem tabItem_;
    MessageComposer composer_;
    std::vector<Row> rows_;
    std::unique_ptr<ReplyDuties> duties_;
    std::shared_ptr<ChatMessage> followed_;
    bool shouldFreeScrolling_ = false;
    int lastOffsetY_ = 0;
    int fontSize_ = 13;
    // Learnt from the first measured reply row: all but its Markdown box.
    mutable int replyChrome_ = 86;
    bool parked_ = true;
    bool endScrollPending_ = false;

    QWidget* toolBar_ = nullptr;
    MessageListView* list_ = nullptr;
    ChatStopView* stopView_ = nullptr;
    QToolButton* historyButton_ = nullptr;
    ChatFileBar* fileBar_ = nullptr;
    ChatInputBar* inputBar_ = nullptr;
    QPointer<AttachmentPreview> preview_;
    std::vector<Cancellable> observers_;
    std::vector<Task> tasks_;
};

}  // namespace morlane
