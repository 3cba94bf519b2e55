#include "store/OldDatabaseCopy.h"

#include <set>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "store/ChatAssistant.h"
#include "store/ChatMessage.h"
#include "store/ChatOldConversation.h"
#include "store/Databasable.h"
#include "store/MorlaneIcon.h"
#include "store/RecordSql.h"
#include "store/StoreDefaultsKeys.h"

namespace morlane {

namespace {

constexpr double assistantUploadDelaySeconds = 3.0;

// Only prompts whose icon is stored in the old file come across.
constexpr std::string_view promptsWithIcon =
    "SELECT \"chatPrompt\".* FROM \"chatPrompt\" "
    "JOIN \"morlaneIcon\" ON \"morlaneIcon\".\"id\" = \"chatPrompt\".\"tabIconId\"";

template <StoredRecord R>
std::vector<R> readAll(AppDatabase& file) {
    return file.dbWriter().read([](Connection& c) { return fetchAllRecords<R>(c, std::nullopt); });
}

// Writes the records in one transaction of the current file. A record that
// fails is reported under the prefix and skipped; the others are kept.
template <class R, class Saved>
void writeEach(AppDatabase& database, const std::vector<R>& records, std::string_view prefix,
               Saved&& saved) {
    database.dbWriter().write([&](Connection& c) {
        for (const auto& record : records) {
            try {
                upsertRecord(c, record);
                saved(record);
            } catch (const DatabaseError& error) {
                consoleLine(std::string(prefix) + error.what());
            }
        }
    });
}

template <class R>
void writeEach(AppDatabase& database, const std::vector<R>& records, std::string_view prefix) {
    writeEach(database, records, prefix, [](const R&) {});
}

void copyIcons(AppDatabase& database, AppDatabase& oldFile) {
    writeEach(database, readAll<MorlaneIcon>(oldFile), "迁移icon失败:");
}

std::vector<ChatAssistant> convertPromptsToAssistants(AppDatabase& database, AppDatabase& oldFile) {
    const auto prompts = oldFile.dbWriter().read([](Connection& c) {
        auto statement = c.prepare(promptsWithIcon);
        return decodeStatement<ChatPrompt>(statement);
    });
    std::vector<ChatAssistant> assistants;
    for (const auto& prompt : prompts) assistants.push_back(ChatAssistant::fromPrompt(prompt));
    std::vector<ChatAssistant> saved;
    writeEach(database, assistants, "迁移Prompt失败:", [&](const ChatAssistant& assistant) {
        saved.push_back(assistant);
    });
    return saved;
}

void uploadLater(std::vector<ChatAssistant> assistants, const StoreServices& services) {
    std::vector<CloudItem> items;
    for (const auto& assistant : assistants) items.push_back(assistant.cloudItem());
    CloudService& cloud = services.cloud;
    // Nothing needs to stop the upload, so the timer runs on by itself.
    services.scheduler
        .after(assistantUploadDelaySeconds,
               [&cloud, items = std::move(items)]() mutable {
                   if (!items.empty())
                       cloud.updateItems(CloudService::Database::privateZone, std::move(items), {});
               })
        .detach();
}

std::set<std::string> storedAssistantIds(Connection& c) {
    std::set<std::string> ids;
    auto statement = c.prepare("SELECT \"id\" FROM \"chatAssistant\"");
    for (const auto& row : fetchRows(statement))
        if (auto id = std::get_if<std::string>(&row.values()[0])) ids.insert(*id);
    return ids;
}

void copyConversations(AppDatabase& database, AppDatabase& oldFile, const BundleTexts& bundle) {
    auto conversations = readAll<ChatOldConversation>(oldFile);
    const auto defaultPrompt = ChatPrompt::defaultPrompt(bundle);
    for (auto& conversation : conversations) conversation.prompt = defaultPrompt;
    const auto known = database.dbWriter().read(storedAssistantIds);
    // A conversation whose prompt did not become an assistant would be
    // refused, and its messages with it; the default assistant keeps them.
    for (auto& conversation : conversations)
        if (!known.contains(conversation.promptId))
            conversation.promptId = std::string(ChatAssistant::defaultAssistantId);
    writeEach(database, conversations, "迁移Conversation失败:");
}

void copyMessages(AppDatabase& database, AppDatabase& oldFile) {
    writeEach(database, readAll<ChatMessage>(oldFile), "迁移Message失败:");
}

// Every step in foreign-key order: icons before the assistants that show
// them, assistants before their conversations, conversations before their
// messages. False when a step failed as a whole.
bool copyOldFile(AppDatabase& database, AppDatabase& oldFile, const StoreServices& services) {
    try {
        copyIcons(database, oldFile);
        Databasable<ChatAssistant>::save(database,
                                         ChatAssistant::defaultAssistant(services.bundle));
        uploadLater(convertPromptsToAssistants(database, oldFile), services);
        copyConversations(database, oldFile, services.bundle);
        copyMessages(database, oldFile);
        return true;
    } catch (const DatabaseError& error) {
        consoleLine(std::string("迁移v1-v3失败:") + error.what());
        return false;
    }
}

}  // namespace

void migrateV1ToV3(const std::shared_ptr<AppDatabase>& database, AppDatabase& oldFile,
                   const StoreServices& services) {
    if (database->sqliteFileVersion() != SqliteFileVersion::v3) return;
    services.cloud.subscribe(database);
    if (services.defaults.get(migrateDatabaseKey)) return;
    if (copyOldFile(*database, oldFile, services)) services.defaults.set(migrateDatabaseKey, true);
}

OpenedDatabases openDatabases(const StoreServices& services) {
    OpenedDatabases opened;
    opened.v1 = AppDatabase::makeDatabase(SqliteFileVersion::v1);
    migrateV1ToV3(opened.v1, *opened.v1, services);
    opened.v3 = AppDatabase::makeDatabase(SqliteFileVersion::v3);
    migrateV1ToV3(opened.v3, *opened.v1, services);
    return opened;
}

}  // namespace morlane
