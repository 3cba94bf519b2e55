#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store/ChatAssistant.h"
#include "store/ChatConversation.h"
#include "store/ChatMessage.h"
#include "store/SaveResult.h"

namespace morlane {

// What the chat engine stores and reads. Every operation is synchronous on
// the calling thread. Saves return their outcome and write their own console
// line on failure (the store's prefixes); deletes throw DatabaseError so the
// engine can say what failed in its own words.
class ChatStore {
public:
    virtual ~ChatStore() = default;

    // Every stored assistant with its icon and files, oldest first.
    virtual std::vector<ChatAssistant> fetchAllAssistants() = 0;
    // Saves the built-in default assistant as a batch of one, foreign keys
    // unchecked.
    virtual SaveResult saveDefaultAssistant() = 0;
    virtual SaveResult saveConversation(const ChatConversation& conversation) = 0;
    // The message and its files, all or nothing.
    virtual SaveResult saveMessageWithFiles(const ChatMessage& message) = 0;
    // Deletes one row by its id in a write of its own; the rows that hang
    // on it go with it.
    virtual void deleteMessage(const std::string& messageId) = 0;
    virtual void deleteConversation(const std::string& conversationId) = 0;
};

class BundleTexts;

// The chat store over the current database file.
class AppDatabaseChatStore final : public ChatStore {
public:
    AppDatabaseChatStore(std::shared_ptr<AppDatabase> db, const BundleTexts& bundle);

    std::vector<ChatAssistant> fetchAllAssistants() override;
    SaveResult saveDefaultAssistant() override;
    SaveResult saveConversation(const ChatConversation& conversation) override;
    SaveResult saveMessageWithFiles(const ChatMessage& message) override;
    void deleteMessage(const std::string& messageId) override;
    void deleteConversation(const std::string& conversationId) override;

private:
    std::shared_ptr<AppDatabase> db_;
    const BundleTexts& bundle_;
};

}  // namespace morlane
