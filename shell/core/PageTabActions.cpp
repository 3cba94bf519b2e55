/*
 * Opens pages in the engine's tab list and moves its selection. Tabs and library are held weakly
 * and locked anew in the calls that use them, so this class keeps neither alive and a call can
 * find one gone while the other remains. Both ways of opening a page end in openPage, which stores
 * the assistant in the new tab; shownAssistant later looks that id up in a current list.
 */
#include "shell/core/PageTabActions.h"

#include <algorithm>
#include <cstddef>

#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatTabs.h"
#include "store/ChatConversation.h"

namespace morlane {

// Only the bundle's address is kept, so the bundle must outlive this object.
PageTabActions::PageTabActions(std::weak_ptr<ChatTabs> tabs,
                               std::weak_ptr<ChatAssistantLibrary> library,
                               const BundleTexts& bundle)
    : tabs_(std::move(tabs)), library_(std::move(library)), bundle_(&bundle) {}

ChatAssistant PageTabActions::defaultAssistant() const {
    if (auto library = library_.lock()) {
        const auto& assistants = library->assistants().value();
        const auto stored = std::ranges::find(
            assistants, std::string(ChatAssistant::defaultAssistantId), &ChatAssistant::id);
        if (stored != assistants.end()) return *stored;
    }
    return ChatAssistant::defaultAssistant(*bundle_);
}

void PageTabActions::openPage(const ChatAssistant& assistant) const {
    auto tabs = tabs_.lock();
    if (!tabs) return;
    // Every page has a conversation of its own, whatever its assistant.
    tabs->addTabItem(
        {.prompt = assistant, .conversation = std::make_shared<ChatConversation>(assistant)});
}

bool PageTabActions::openAssistant(const std::string& identifier) const {
    auto library = library_.lock();
    // openPage returns nothing, so the tabs are checked here as well; otherwise true would be
    // returned with no page opened.
    if (!library || tabs_.expired()) return false;
    const auto& assistants = library->assistants().value();
    const auto chosen = std::ranges::find(assistants, identifier, &ChatAssistant::id);
    if (chosen == assistants.end()) return false;
    openPage(*chosen);
    return true;
}

void PageTabActions::movePage(int step) const {
    auto service = tabs_.lock();
    if (!service) return;
    const auto& selected = service->selectTabItem().value();
    if (!selected) return;
    const auto& tabs = service->tabItems().value();
    const auto found = std::ranges::find(tabs, *selected);
    if (found == tabs.end()) return;
    // With three tabs and the second selected, a step of 1 gives index 2; another gives 3 and
    // changes nothing. The sum is signed, so -1 from the first tab is -1, not a huge index.
    const auto target = (found - tabs.begin()) + step;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(tabs.size())) return;
    service->selectTab(tabs[static_cast<std::size_t>(target)]);
}

ChatAssistant PageTabActions::shownAssistant(const PageBarItem& item,
                                             const std::vector<ChatAssistant>& listed) {
    const auto found = std::ranges::find(listed, item.prompt.id, &ChatAssistant::id);
    return found != listed.end() ? *found : item.prompt;
}

}  // namespace morlane
