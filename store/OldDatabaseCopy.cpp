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

// Writes the records in one transaction of the current file, each with
// `write(connection, record)`, which tells whether it wrote the row. A record
// that fails is reported under the prefix and skipped; the others are kept.
// Returns the records written.
template <class R, class Write>
std::vector<R> writeEach(AppDatabase& database, const std::vector<R>& records,
                         std::string_view prefix, Write&& write) {
    std::vector<R> written;
    database.dbWriter().write([&](Connection& c) {
        for (const auto& record : records) {
            try {
                if (write(c, record)) written.push_back(record);
            } catch (const DatabaseError& error) {
                consoleLine(std::string(prefix) + error.what());
            }
        }
    });
    return written;
}

// Only rows the current file does not hold yet are written: a copy that runs
// again after a failure must not bring back what the user changed since.
template <class R>
std::vector<R> insertMissing(AppDatabase& database, const std::vector<R>& records,
                             std::string_view prefix) {
    return writeEach(database, records, prefix, [](Connection& c, const R& record) {
        return insertRecordIfMissing(c, record);
    });
}

bool isPlaceholderIcon(Connection& c, const std::string& id) {
    auto statement = c.prepare("SELECT 1 FROM \"morlaneIcon\" WHERE \"id\" = ? AND \"url\" = ?");
    statement.bind(1, id);
    statement.bind(2, std::string(bundledIconPlaceholderUrl));
    return statement.step();
}

// The row a fresh current file seeds for the default icon only stands in for
// the real one, so an old icon with its id replaces it; other rows are kept.
void copyIcons(AppDatabase& database, AppDatabase& oldFile) {
    writeEach(database, readAll<MorlaneIcon>(oldFile),
              "迁移icon失败:", [](Connection& c, const MorlaneIcon& icon) {
                  if (insertRecordIfMissing(c, icon)) return true;
                  if (!isPlaceholderIcon(c, icon.id)) return false;
                  upsertRecord(c, icon);
                  return true;
              });
}

// Assistants made from the prompts that have an icon; returns those written.
std::vector<ChatAssistant> convertPromptsToAssistants(AppDatabase& database, AppDatabase& oldFile) {
    const auto prompts = oldFile.dbWriter().read([](Connection& c) {
        auto statement = c.prepare(promptsWithIcon);
        return decodeStatement<ChatPrompt>(statement);
    });
    std::vector<ChatAssistant> assistants;
    for (const auto& prompt : prompts) assistants.push_back(ChatAssistant::fromPrompt(prompt));
    return insertMissing(database, assistants, "迁移Prompt失败:");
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
    insertMissing(database, conversations, "迁移Conversation失败:");
}

void copyMessages(AppDatabase& database, AppDatabase& oldFile) {
    insertMissing(database, readAll<ChatMessage>(oldFile), "迁移Message失败:");
}

// The default assistant, unless the file has one with its id: the user's
// own edits of it, or the old file's prompt "1" converted just before, win.
void insertDefaultAssistant(AppDatabase& database, const BundleTexts& bundle) {
    try {
        database.dbWriter().write([&](Connection& c) {
            insertRecordIfMissing(c, ChatAssistant::defaultAssistant(bundle));
        });
    } catch (const DatabaseError& error) {
        consoleLine(std::string("数据库save失败:") + error.what());
    }
}

// Every step in foreign-key order: icons before the assistants that show
// them, assistants before their conversations, conversations before their
// messages. False when a step failed as a whole.
bool copyOldFile(AppDatabase& database, AppDatabase& oldFile, const StoreServices& services) {
    try {
        copyIcons(database, oldFile);
        uploadLater(convertPromptsToAssistants(database, oldFile), services);
        insertDefaultAssistant(database, services.bundle);
        copyConversations(database, oldFile, services.bundle);
        copyMessages(database, oldFile);
        return true;
    } catch (const DatabaseError& error) {
        consoleLine(std::string("迁移v1-v3失败:") + error.what());
        return false;
    }
}

}  // namespace

void migrateV1ToV3(const std::shared_ptr<AppDatabase>& database, AppDatabase* oldFile,
                   const StoreServices& services) {
    if (database->sqliteFileVersion() != SqliteFileVersion::v3) return;
    services.cloud.subscribe(database);
    database->useCloud(&services.cloud, ChatAssistant::defaultAssistant(services.bundle));
    if (services.defaults.get(migrateDatabaseKey) || !oldFile) return;
    if (copyOldFile(*database, *oldFile, services)) services.defaults.set(migrateDatabaseKey, true);
}

namespace {

void tell(std::vector<StartupNotice>& notices, StartupNotice notice) {
    consoleLine(notice.text);
    notices.push_back(std::move(notice));
}

// The old file only feeds the one-time copy, so it never stops the program:
// once the copy is done its failures are a console line; before, the copy
// waits for a start at which the file can be read.
std::shared_ptr<AppDatabase> openOldFile(const StoreServices& services,
                                         std::vector<StartupNotice>& notices) {
    const auto file = AppDatabase::fileLocation(SqliteFileVersion::v1);
    try {
        std::filesystem::create_directories(file.parent_path());
        return AppDatabase::open(file, SqliteFileVersion::v1);
    } catch (const std::exception& error) {
        if (services.defaults.get(migrateDatabaseKey)) {
            consoleLine(
                std::string("The old database file, no longer needed, could not be opened: ") +
                error.what());
        } else {
            tell(notices, {StartupNotice::Kind::oldFileUnreadable, file,
                           std::string("The conversations of the earlier version of Morlane were "
                                       "not copied, as their file could not be read (") +
                               error.what() + "). Morlane will try again at the next start."});
        }
        return nullptr;
    }
}

void tellIfNewer(const AppDatabase& database, std::vector<StartupNotice>& notices) {
    if (database.newerMigrations().empty()) return;
    const auto& file = database.dbWriter().path();
    tell(notices,
         {StartupNotice::Kind::newerVersion, file,
          file.string() + " was written by a newer version of Morlane. This version uses it as it "
                          "is, but may not show everything stored in it."});
}

}  // namespace

OpenedDatabases openDatabases(const StoreServices& services) {
    OpenedDatabases opened;
    opened.v1 = openOldFile(services, opened.notices);
    if (opened.v1) tellIfNewer(*opened.v1, opened.notices);
    opened.v3 = AppDatabase::makeDatabase(SqliteFileVersion::v3);
    tellIfNewer(*opened.v3, opened.notices);
    migrateV1ToV3(opened.v3, opened.v1.get(), services);
    return opened;
}

}  // namespace morlane
