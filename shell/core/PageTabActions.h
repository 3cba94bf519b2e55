#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/PageBarItem.h"
#include "store/ChatAssistant.h"

namespace morlane {

class BundleTexts;
class ChatAssistantLibrary;
class ChatTabs;

// What the panel's new-page button, its menu of assistants and the page hot
// keys do to the engine's tabs. Without the tabs (not yet bound, or gone)
// every action does nothing. Main thread only.
class PageTabActions {
public:
    PageTabActions(std::weak_ptr<ChatTabs> tabs, std::weak_ptr<ChatAssistantLibrary> library,
                   const BundleTexts& bundle);

    // The assistant of a new page: the default one as stored (the user may
    // have edited it), or as bundled while none is stored.
    ChatAssistant defaultAssistant() const;
    // A new page for `assistant`, with a conversation of its own.
    void openPage(const ChatAssistant& assistant) const;
    // A new page for a listed assistant; one gone since the menu was built
    // opens nothing (false).
    bool openAssistant(const std::string& identifier) const;
    // Selects the tab `step` places from the selected one; neither end
    // wraps around.
    void movePage(int step) const;

    // The assistant a tab shows: as listed now (edited since the tab was
    // opened), or as the tab has it once it is no longer listed.
    static ChatAssistant shownAssistant(const PageBarItem& item,
                                        const std::vector<ChatAssistant>& listed);

private:
    std::weak_ptr<ChatTabs> tabs_;
    std::weak_ptr<ChatAssistantLibrary> library_;
    const BundleTexts* bundle_;
};

}  // namespace morlane
