// Tabs and the conversations held for them.

#include <algorithm>

#include "engine/ChatIconLoading.h"
#include "engine/ChatStore.h"
#include "engine/ChatViewModel.h"
#include "engine/UnsavedRecords.h"
#include "foundation/Toaster.h"
#include "platform/Console.h"
#include "platform/Scheduler.h"

namespace morlane {

namespace {

// No page is left to stop the reply of a conversation no tab shows and to
// store the reply once it ends: the transfer would run on with nobody to
// keep what it brought. Stopped here, the reply keeps what arrived and is
// stored now.
void stopClosedReply(ChatViewModel& model, const std::string& conversationId) {
    const auto& loading = model.loadingMessages().value();
    const auto entry = loading.find(conversationId);
    const auto reply = entry == loading.end() ? nullptr : entry->second;
    if (!reply && !model.chatTasks().contains(conversationId)) return;
    model.stopConversation(conversationId);
    if (!reply) return;
    // Its page goes with the tab before it can measure the text that ended
    // it: a height measured while the reply streamed is an earlier text's,
    // so none is stored and the reply is measured when it is next shown.
    reply->markdownH = 0;
    model.saveMessage(reply);
}

}  // namespace

void ChatViewModel::addTabItem(const PageBarItem& tab) {
    assertMainThread();
    tabItems_.update([&](auto& tabs) { tabs.push_back(tab); });
    selectTabItem_.set(tab);
}

void ChatViewModel::removeTabItem(const PageBarItem& tabArg) {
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
        if (!stillShown) {
            stopClosedReply(*this, id);
            conversations_.update([&](auto& list) {
                return std::erase_if(list, [&](const ConversationPtr& c) { return c->id == id; }) >
                       0;
            });
        }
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

std::optional<PageBarItem> ChatViewModel::selectionAfterClosing(const PageBarItem& tab) const {
    const auto& tabs = tabItems_.value();
    const auto& selected = selectTabItem_.value();
    const auto closing = std::ranges::find(tabs, tab);
    // Another tab is selected: it stays (and is published again).
    if (!selected || std::ranges::find(tabs, *selected) != closing) return selected;
    // The closed tab was selected: the one after it, or before it at the end.
    const auto index = static_cast<std::size_t>(closing - tabs.begin());
    return index + 1 < tabs.size() ? tabs[index + 1] : tabs[index - 1];
}

void ChatViewModel::upsertConversation(const ConversationPtr& conversation) {
    assertMainThread();
    // One change: the list goes straight from the old order to the new one.
    conversations_.update([&](auto& list) {
        std::erase_if(list, [&](const ConversationPtr& c) { return c->id == conversation->id; });
        list.push_back(conversation);
    });
}

void ChatViewModel::createThreadConversation(const ConversationPtr& conversation) {
    assertMainThread();
    if (!openAIClient_) return;
    openAIClient_->createThread(
        ThreadCreate{},
        relay_.relay([weak = weak_from_this(), conversation](Result<ThreadResult>& result) {
            auto self = weak.lock();
            if (!self) return;
            if (!result.isSuccess()) {
                self->services_.toaster.showError(result.error());
                consoleLine("创建对话失败:" + textDescription(result.error()));
                return;
            }
            conversation->id = result.value().id;
            self->conversations_.update([&](auto& list) { list.push_back(conversation); });
        }));
}

void ChatViewModel::deleteConversationIfEmpty(const ConversationPtr& conversation) {
    assertMainThread();
    if (!conversation->messages.empty()) return;
    unsaved_->forgetConversation(conversation->id);
    try {
        services_.store.deleteConversation(conversation->id);
    } catch (const std::exception& error) {
        consoleLine(std::string("删除异常:") + error.what());
    }
}

void ChatViewModel::rebindDeletedAssistants() {
    assertMainThread();
    const auto& stored = assistants_.value();
    const auto fallback = std::ranges::find(stored, std::string(ChatAssistant::defaultAssistantId),
                                            &ChatAssistant::id);
    if (fallback == stored.end()) return;
    auto gone = [&](const std::string& id) {
        return std::ranges::find(stored, id, &ChatAssistant::id) == stored.end();
    };
    // Conversations are shared with their pages: rebinding one rebinds both.
    for (const auto& conversation : conversations_.value()) {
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
