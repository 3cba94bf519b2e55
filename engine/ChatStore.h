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

    // The assistant and its files, stored in one write and then mirrored in
    // the cloud (ChatAssistant::saveWithFiles).
    virtual SaveResult saveAssistantWithFiles(const ChatAssistant& assistant) = 0;
    // Deletes the assistant's row; its file rows and its conversations with
    // their messages go with it. Once that is written, the cloud is asked to
    // delete the assistant's record and the records of its files, those
    // stored and those the assistant lists. Throws DatabaseError, and then
    // asks the cloud for nothing.
    virtual void deleteAssistant(const ChatAssistant& assistant) = 0;
    // Deletes the file's row, then asks the cloud to delete its record.
    virtual void deleteAssistantFile(const ChatAssistantFile& file) = 0;
};

class BundleTexts;

// The chat store over the current database file.
class AppDatabaseChatStore final : public ChatStore {
public:
    // Records go to and leave the cloud through `cloud`, which must outlive
    // the store.
    AppDatabaseChatStore(std::shared_ptr<AppDatabase> db, const BundleTexts& bundle,
                         CloudService& cloud);

    std::vector<ChatAssistant> fetchAllAssistants() override;
    SaveResult saveDefaultAssistant() override;
    SaveResult saveConversation(const ChatConversation& conversation) override;
    SaveResult saveMessageWithFiles(const ChatMessage& message) override;
    void deleteMessage(const std::string& messageId) override;
    void deleteConversation(const std::string& conversationId) override;
    SaveResult saveAssistantWithFiles(const ChatAssistant& assistant) override;
    void deleteAssistant(const ChatAssistant& assistant) override;
    void deleteAssistantFile(const ChatAssistantFile& file) override;

private:
    std::shared_ptr<AppDatabase> db_;
    const BundleTexts& bundle_;
    CloudService& cloud_;
};

}  // namespace morlane
