#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/PageBarItem.h"
#include "platform/Cancellable.h"
#include "platform/Published.h"

namespace morlane {

class ChatReplies;
class DetachedViewCollector;
class Scheduler;

// The open tabs of the floating panel and which one is selected; a tab's
// conversation is held by the replies for as long as a tab shows it. Main
// thread only.
class ChatTabs : public std::enable_shared_from_this<ChatTabs> {
public:
    // The collaborators; every one must outlive the tabs.
    struct Services {
        Scheduler& scheduler;
        // The conversations the tabs show; a closed tab's goes there.
        std::shared_ptr<ChatReplies> replies;
        // The conversation view's pool of Markdown views; none: nothing to reclaim.
        DetachedViewCollector* webViews = nullptr;
    };

    explicit ChatTabs(Services services);
    ChatTabs(const ChatTabs&) = delete;
    ChatTabs& operator=(const ChatTabs&) = delete;

    const Published<std::vector<PageBarItem>>& tabItems() const { return tabItems_; }
    const Published<std::optional<std::string>>& selectedConversationID() const {
        return selectedConversationID_;
    }
    const Published<std::optional<PageBarItem>>& selectTabItem() const { return selectTabItem_; }

    void addTabItem(const PageBarItem& tab);
    void removeTabItem(const PageBarItem& tab);
    // Selects a tab (none keeps the selected conversation).
    void selectTab(std::optional<PageBarItem> tab);

    // Pages and conversations of an assistant that is no longer stored (a
    // deletion on another machine moved its conversations to the default
    // assistant) go on with the default assistant "1". Nothing changes while
    // the default assistant is not among the stored ones: an empty list may
    // be a failed read.
    void rebindDeletedAssistants(const std::vector<ChatAssistant>& stored);

private:
    void assertMainThread() const;
    // The tab selected once `tab` is closed.
    std::optional<PageBarItem> selectionAfterClosing(const PageBarItem& tab) const;

    Services services_;
    Published<std::vector<PageBarItem>> tabItems_;
    Published<std::optional<std::string>> selectedConversationID_;
    Published<std::optional<PageBarItem>> selectTabItem_;
    Cancellable selectionBinding_;
};

}  // namespace morlane
