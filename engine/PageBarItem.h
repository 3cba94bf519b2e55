#pragma once

#include <memory>
#include <string>

#include "platform/Uuid.h"
#include "store/ChatAssistant.h"
#include "store/ChatConversation.h"

namespace morlane {

// One tab of the page bar: the assistant it was opened with and the
// conversation it shows. Tabs are the same tab when their ids are equal.
struct PageBarItem {
    std::string id = makeUuidString();
    ChatAssistant prompt;
    std::shared_ptr<ChatConversation> conversation;

    bool operator==(const PageBarItem& other) const { return id == other.id; }
};

}  // namespace morlane
