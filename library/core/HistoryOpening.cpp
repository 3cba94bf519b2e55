/*
 * Searches the open tabs by conversation id, then selects the match or adds a tab, never both.
 */
#include "library/core/HistoryOpening.h"

#include <algorithm>

#include "engine/ChatTabs.h"
#include "engine/PageBarItem.h"

namespace morlane {

void openHistoryConversation(ChatTabs* tabs,
                             const std::shared_ptr<ChatConversation>& conversation) {
    if (!tabs || !conversation) return;
    const auto& listed = tabs->tabItems().value();
    const auto open = std::ranges::find_if(listed, [&](const PageBarItem& tab) {
        // A tab may hold no conversation, so the null check has to come before its id is read.
        return tab.conversation && tab.conversation->id == conversation->id;
    });
    if (open != listed.end()) {
        tabs->selectTab(*open);
        return;
    }
    tabs->addTabItem(PageBarItem{.prompt = conversation->prompt, .conversation = conversation});
}

}  // namespace morlane
