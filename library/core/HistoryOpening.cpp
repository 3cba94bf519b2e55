#include "library/core/HistoryOpening.h"

#include <algorithm>

#include "engine/ChatViewModel.h"
#include "engine/PageBarItem.h"

namespace morlane {

void openHistoryConversation(ChatViewModel* model,
                             const std::shared_ptr<ChatConversation>& conversation) {
    if (!model || !conversation) return;
    const auto& tabs = model->tabItems().value();
    const auto open = std::ranges::find_if(tabs, [&](const PageBarItem& tab) {
        return tab.conversation && tab.conversation->id == conversation->id;
    });
    if (open != tabs.end()) {
        model->selectTab(*open);
        return;
    }
    model->addTabItem(PageBarItem{.prompt = conversation->prompt, .conversation = conversation});
}

}  // namespace morlane
