// The open tabs and the selection.

#include <algorithm>
#include <cassert>

#include "engine/ChatIconLoading.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"
#include "platform/Scheduler.h"

namespace morlane {

ChatTabs::ChatTabs(Services services) : services_(std::move(services)) {
    selectionBinding_ = selectTabItem_.subscribe([this](const std::optional<PageBarItem>& tab) {
        if (tab && tab->conversation) selectedConversationID_.set(tab->conversation->id);
    });
}

void ChatTabs::assertMainThread() const {
    assert(services_.scheduler.isMainThread());
}

void ChatTabs::selectTab(std::optional<PageBarItem> tab) {
    assertMainThread();
    selectTabItem_.set(std::move(tab));
}

void ChatTabs::addTabItem(const PageBarItem& tab) {
    assertMainThread();
    tabItems_.update([&](auto& tabs) { tabs.push_back(tab); });
    selectTabItem_.set(tab);
}

void ChatTabs::removeTabItem(const PageBarItem& tabArg) {
    assertMainThread();
    // The caller's tab may live in the list this removes it from.
    const PageBarItem tab = tabArg;
    if (tabItems_.value().size() == 1) return;  // the last tab stays

    // The selection moves before the tab goes, so an observer of the
    // selection still finds the closed tab in the list.
    if (std::ranges::find(tabItems_.value(), tab) != tabItems_.value().end()) {
        selectTabItem_.set(selectionAfterClosing(tab));
        // An observer of the selection may have changed the list: the tab
        // is looked up again rather than removed by a position found before,
        // and a tab that is gone already is not removed twice.
        tabItems_.update([&](auto& list) {
            const auto closing = std::ranges::find(list, tab);
            if (closing == list.end()) return false;
            list.erase(closing);
            return true;
        });
    }

    // A conversation another tab still shows stays: dropping it would lose
    // what that tab sends next.
    if (tab.conversation) {
        const std::string& id = tab.conversation->id;
        const bool stillShown = std::ranges::any_of(tabItems_.value(), [&](const PageBarItem& t) {
            return t.conversation && t.conversation->id == id;
        });
        if (!stillShown) services_.replies->closeConversation(id);
    }

    // The closed views let go of their web views only after this returns.
    services_.scheduler
        .after(0.3,
               [weak = weak_from_this()] {
                   auto self = weak.lock();
                   if (self && self->services_.webViews)
                       self->services_.webViews->releaseUnneededWebViews();
               })
        .detach();
}

std::optional<PageBarItem> ChatTabs::selectionAfterClosing(const PageBarItem& tab) const {
    const auto& tabs = tabItems_.value();
    const auto& selected = selectTabItem_.value();
    const auto closing = std::ranges::find(tabs, tab);
    // Another tab is selected: it stays (and is published again).
    if (!selected || std::ranges::find(tabs, *selected) != closing) return selected;
    // The closed tab was selected: the one after it, or before it at the end.
    const auto index = static_cast<std::size_t>(closing - tabs.begin());
    return index + 1 < tabs.size() ? tabs[index + 1] : tabs[index - 1];
}

void ChatTabs::rebindDeletedAssistants(const std::vector<ChatAssistant>& stored) {
    assertMainThread();
    const auto fallback = std::ranges::find(stored, std::string(ChatAssistant::defaultAssistantId),
                                            &ChatAssistant::id);
    if (fallback == stored.end()) return;
    auto gone = [&](const std::string& id) {
        return std::ranges::find(stored, id, &ChatAssistant::id) == stored.end();
    };
    // Conversations are shared with their pages: rebinding one rebinds both.
    for (const auto& conversation : services_.replies->conversations().value()) {
        if (!gone(conversation->promptId)) continue;
        conversation->prompt = *fallback;
        conversation->promptId = fallback->id;
    }
    const bool anyPage = std::ranges::any_of(
        tabItems_.value(), [&](const PageBarItem& tab) { return gone(tab.prompt.id); });
    if (!anyPage) return;
    tabItems_.update([&](auto& tabs) {
        for (auto& tab : tabs) {
            if (!gone(tab.prompt.id)) continue;
            tab.prompt = *fallback;
            if (tab.conversation && gone(tab.conversation->promptId)) {
                tab.conversation->prompt = *fallback;
                tab.conversation->promptId = fallback->id;
            }
        }
    });
    // The selected page is a copy: it takes the new assistant too.
    if (const auto& selected = selectTabItem_.value()) {
        const auto& tabs = tabItems_.value();
        if (auto found = std::ranges::find(tabs, *selected);
            found != tabs.end() && found->prompt.id != selected->prompt.id)
            selectTabItem_.set(*found);
    }
}

}  // namespace morlane
