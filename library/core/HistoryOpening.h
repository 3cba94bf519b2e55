#pragma once

#include <memory>

namespace morlane {

class ChatConversation;
class ChatTabs;

// Shows a conversation chosen in the history: selects the first tab that
// already shows it (ids compared exactly), else adds a tab with a new id,
// the conversation's assistant and the conversation, and selects it.
// Without the tabs nothing opens.
void openHistoryConversation(ChatTabs* tabs, const std::shared_ptr<ChatConversation>& conversation);

}  // namespace morlane
