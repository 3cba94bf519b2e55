#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store/ChatConversation.h"
#include "store/ChatMessage.h"
#include "store/DatabaseError.h"

namespace morlane {

class ChatStore;

// Conversations and messages waiting to be stored: those about to be saved
// and those whose save failed. A failed record stays here, in memory, and is
// tried again with every later save, so a database that refused a write once
// does not lose the user's text. Conversations go first, since their
// messages refer to them. Main thread only.
class UnsavedRecords {
public:
    struct Failure {
        std::string id;
        DatabaseError error;
    };

    // Kept once per id; a record kept again is saved as it is by then.
    void keep(std::shared_ptr<ChatConversation> conversation);
    void keep(std::shared_ptr<ChatMessage> message);
    // A deleted record must not come back with the next save; a conversation
    // takes its messages along.
    void forgetMessage(const std::string& messageId);
    void forgetConversation(const std::string& conversationId);

    // Saves every kept record and lets go of those stored; the rest stay.
    std::vector<Failure> save(ChatStore& store);

    bool empty() const { return conversations_.empty() && messages_.empty(); }
    bool isKept(const std::string& id) const;

private:
    std::vector<std::shared_ptr<ChatConversation>> conversations_;
    std::vector<std::shared_ptr<ChatMessage>> messages_;
};

}  // namespace morlane
