// Tabs and the conversations held for them.

#include <algorithm>

#include "engine/ChatIconLoading.h"
#include "engine/ChatStore.h"
#include "engine/ChatViewModel.h"
#include "engine/Toaster.h"
#include "platform/Console.h"
#include "platform/Scheduler.h"

namespace morlane {

void ChatViewModel::addTabItem(const PageBarItem& tab) {
    assertMainThread();
    tabItems.update([&](auto& tabs) { tabs.push_back(tab); });
    selectTabItem.set(tab);
}

void ChatViewModel::removeTabItem(const PageBarItem& tab) {
    assertMainThread();
    const auto& tabs = tabItems.value();
    if (tabs.size() == 1) return;  // the last tab stays

    const auto closing = std::ranges::find(tabs, tab);
    if (closing != tabs.end()) {
        const auto index = static_cast<std::size_t>(closing - tabs.begin());
        const auto selected =
            selectTabItem.value() ? std::ranges::find(tabs, *selectTabItem.value()) : tabs.end();
        // The selection moves before the tab goes, so an observer of the
        // selection still finds the closed tab in the list.
        if (selected == closing && tabs.size() >= 2) {
            selectTabItem.set(index + 1 < tabs.size() ? tabs[index + 1] : tabs[index - 1]);
        } else {
            selectTabItem.set(selectTabItem.value());
        }
        tabItems.update([&](auto& list) { list.erase(list.begin() + static_cast<long>(index)); });
    }

    // A conversation another tab still shows stays: dropping it would lose
    // what that tab sends next.
    if (tab.conversation) {
        const std::string& id = tab.conversation->id;
        const bool stillShown = std::ranges::any_of(tabItems.value(), [&](const PageBarItem& t) {
            return t.conversation && t.conversation->id == id;
        });
        if (!stillShown) {
            conversations.update([&](auto& list) {
                std::erase_if(list, [&](const ConversationPtr& c) { return c->id == id; });
            });
        }
    }

    // The closed views let go of their web views only after this returns.
    services_.scheduler
        .after(0.3,
               [weak = weak_from_this()] {
                   auto self = weak.lock();
                   if (self && self->services_.webViews)
                       self->services_.webViews->collectDetachedWebViews();
               })
        .detach();
}

void ChatViewModel::upsertConversation(const ConversationPtr& conversation) {
    assertMainThread();
    auto& list = conversations.value();
    const auto found = std::ranges::find_if(
        list, [&](const ConversationPtr& c) { return c->id == conversation->id; });
    if (found != list.end()) {
        const auto index = found - list.begin();
        conversations.update([&](auto& l) { l.erase(l.begin() + index); });
    }
    conversations.update([&](auto& l) { l.push_back(conversation); });
}

void ChatViewModel::createThreadConversation(const ConversationPtr& conversation) {
    assertMainThread();
    if (!openAIClient) return;
    Scheduler& scheduler = services_.scheduler;
    openAIClient->createThread(ThreadCreate{}, [&scheduler, weak = weak_from_this(),
                                                conversation](Result<ThreadResult> result) {
        scheduler.post([weak, conversation, result = std::move(result)] {
            auto self = weak.lock();
            if (!self) return;
            if (!result.isSuccess()) {
                self->services_.toaster.showError(result.error());
                consoleLine("创建对话失败:" + textDescription(result.error()));
                return;
            }
            conversation->id = result.value().id;
            self->conversations.update([&](auto& list) { list.push_back(conversation); });
        });
    });
}

void ChatViewModel::deleteConversationIfEmpty(const ConversationPtr& conversation) {
    assertMainThread();
    if (!conversation->messages.empty()) return;
    try {
        services_.store.deleteConversation(conversation->id);
    } catch (const std::exception& error) {
        consoleLine(std::string("删除异常:") + error.what());
    }
}

void ChatViewModel::rebindDeletedAssistants() {
    assertMainThread();
    const auto& stored = assistants.value();
    const auto fallback = std::ranges::find(stored, std::string(ChatAssistant::defaultAssistantId),
                                            &ChatAssistant::id);
    if (fallback == stored.end()) return;
    auto gone = [&](const std::string& id) {
        return std::ranges::find(stored, id, &ChatAssistant::id) == stored.end();
    };
    // Conversations are shared with their pages: rebinding one rebinds both.
    for (const auto& conversation : conversations.value()) {
        if (!gone(conversation->promptId)) continue;
        conversation->prompt = *fallback;
        conversation->promptId = fallback->id;
    }
    const bool anyPage = std::ranges::any_of(
        tabItems.value(), [&](const PageBarItem& tab) { return gone(tab.prompt.id); });
    if (!anyPage) return;
    tabItems.update([&](auto& tabs) {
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
    if (const auto& selected = selectTabItem.value()) {
        const auto& tabs = tabItems.value();
        if (auto found = std::ranges::find(tabs, *selected);
            found != tabs.end() && found->prompt.id != selected->prompt.id)
            selectTabItem.set(*found);
    }
}

}  // namespace morlane
