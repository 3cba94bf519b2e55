#include "engine/ChatStore.h"
#include "store/Databasable.h"
#include "store/RecordSql.h"

namespace morlane {

AppDatabaseChatStore::AppDatabaseChatStore(std::shared_ptr<AppDatabase> db,
                                           const BundleTexts& bundle)
    : db_(std::move(db)), bundle_(bundle) {}

std::vector<ChatAssistant> AppDatabaseChatStore::fetchAllAssistants() {
    return ChatAssistant::fetchAll(*db_);
}

SaveResult AppDatabaseChatStore::saveDefaultAssistant() {
    const std::vector<ChatAssistant> batch = {ChatAssistant::defaultAssistant(bundle_)};
    return Databasable<ChatAssistant>::saveAll(*db_, batch,
                                               SaveDatabaseConfiguration::uncheckedForeignKeys);
}

SaveResult AppDatabaseChatStore::saveConversation(const ChatConversation& conversation) {
    return Databasable<ChatConversation>::save(*db_, conversation);
}

SaveResult AppDatabaseChatStore::saveMessageWithFiles(const ChatMessage& message) {
    return message.saveWithFiles(*db_);
}

void AppDatabaseChatStore::deleteMessage(const std::string& messageId) {
    db_->dbWriter().write([&](Connection& c) {
        deleteWhere(c, tableOf<ChatMessage>(), RecordTraits<ChatMessage>::primaryKey, messageId);
    });
}

void AppDatabaseChatStore::deleteConversation(const std::string& conversationId) {
    db_->dbWriter().write([&](Connection& c) {
        deleteWhere(c, tableOf<ChatConversation>(), RecordTraits<ChatConversation>::primaryKey,
                    conversationId);
    });
}

}  // namespace morlane
