#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "library/ChatHistoryDelegate.h"
#include "library/core/ChatHistoryLoader.h"
#include "shell/core/AppStore.h"

class QTreeView;

namespace morlane {

class ChatHistoryModel;

// The user's past conversations by day, newest first, read a page at a time
// as the list is scrolled to its end. Choosing a conversation opens it in a
// tab (or selects the tab showing it) and then calls `onSelection`.
//
// Each view starts from the newest conversation: the pop-up makes a new one
// at every opening. Pages are read off the main thread; one that comes back
// after the view went is dropped.
class ChatHistoryView final : public QWidget, public ViewModelable {
    Q_OBJECT
public:
    struct Services {
        AppStore& store;
        ChatHistoryLoader::PageSource pages;
        ChatHistoryLoader::JobRunner runner;
        Scheduler& scheduler;
        // The icon of a conversation's assistant; the placeholder without.
        ChatHistoryDelegate::IconProvider icons;
        // The font-size setting.
        int fontSize = 13;
    };

    // Subscribes to the store and starts reading the first page.
    explicit ChatHistoryView(Services services, QWidget* parent = nullptr);
    ~ChatHistoryView() override;

    // Called once after each chosen conversation.
    std::function<void()> onSelection;

    // Reads the next page unless one is being read.
    void loadNextHistoryPage();

    QTreeView* outlineView() const { return outlineView_; }
    const ChatHistoryLoader& loader() const { return *loader_; }
    ChatHistoryModel* model() const { return model_; }

    QSize sizeHint() const override { return {400, 600}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pageApplied(const HistoryMerge& merge);
    void scrolled();
    void chosen(const QModelIndex& index);
    void stepToConversation(bool down);

    AppStore& store_;
    std::unique_ptr<ChatHistoryLoader> loader_;
    ChatHistoryModel* model_ = nullptr;
    QTreeView* outlineView_ = nullptr;
};

}  // namespace morlane
