/*
 * Carries out the chat engine's saves and deletions on the local database and, where assistants
 * and their files are concerned, on the cloud as well. Deleting those works on the database first
 * and asks the cloud service second. Messages and conversations are deleted here by primary key in
 * the database alone.
 */
#include "engine/ChatStore.h"

#include <set>

#include "store/CloudPendingDeletes.h"
#include "store/CloudService.h"
#include "store/Databasable.h"
#include "store/RecordSql.h"

namespace morlane {

AppDatabaseChatStore::AppDatabaseChatStore(std::shared_ptr<AppDatabase> db,
                                           const BundleTexts& bundle, CloudService& cloud)
    : db_(std::move(db)), bundle_(bundle), cloud_(cloud) {}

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

SaveResult AppDatabaseChatStore::saveAssistantWithFiles(const ChatAssistant& assistant) {
    return assistant.saveWithFiles(*db_, cloud_);
}

void AppDatabaseChatStore::deleteAssistant(const ChatAssistant& assistant) {
    // A set, because a file can be both in the passed assistant and in the database: with a and b
    // in memory and b and c stored, three file records are deleted, not four.
    std::set<std::string> fileIds;
    for (const auto& file : assistant.files) fileIds.insert(file->id);
    // The assistant's own record opens the list, so the three files of that example make four
    // records in all.
    std::vector<CloudItem> records = {
        {Table::chatAssistant, cloudRecordName(Table::chatAssistant, assistant.id), {}}};
    db_->dbWriter().write([&](Connection& c) {
        // The rows the cascade takes are read in the same write, so none
        // added meanwhile keeps a record in the cloud.
        for (const auto& file :
             fetchRecordsWhere<ChatAssistantFile>(c, "assistantId", assistant.id))
            fileIds.insert(file.id);
        // The file rows must be read before this, since the cascade removes them with the
        // assistant.
        deleteWhere(c, tableOf<ChatAssistant>(), RecordTraits<ChatAssistant>::primaryKey,
                    assistant.id);
        for (const auto& id : fileIds)
            records.push_back(
                {Table::chatAssistantFile, cloudRecordName(Table::chatAssistantFile, id), {}});
        // Kept with the rows' deletion: a crash or an unavailable account
        // cannot lose it, and cloud sync sends it when it can.
        CloudPendingDeletes::add(c, records);
    });
    // Reached only once the write has returned: if it throws, the cloud is not asked to delete
    // anything. The list is filled by reference inside the write and copied nowhere else here, so
    // it may be moved away only now.
    cloud_.deleteItems(CloudService::Database::privateZone, std::move(records), {});
}

void AppDatabaseChatStore::deleteAssistantFile(const ChatAssistantFile& file) {
    // As with a whole assistant, the local step comes first, so a throw here leaves the cloud
    // request unsent.
    CloudPendingDeletes::deleteRowAndRecord(*db_, Table::chatAssistantFile, file.id);
    cloud_.deleteItem(
        CloudService::Database::privateZone,
        {Table::chatAssistantFile, cloudRecordName(Table::chatAssistantFile, file.id), {}}, {});
}

}  // namespace morlane
