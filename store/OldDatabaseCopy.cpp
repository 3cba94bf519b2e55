#include "store/OldDatabaseCopy.h"

#include <set>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/PrivateFiles.h"
#include "store/ChatAssistant.h"
#include "store/ChatMessage.h"
#include "store/ChatOldConversation.h"
#include "store/Databasable.h"
#include "store/LeftOutRows.h"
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

// Everything the copy does happens in one transaction of the current file:
// the writer connection it runs on, and the rows it had to leave out.
struct CopyRun {
    Connection& current;
    LeftOutRows leftOut;
};

// Reads every row of the statement as a record; a row that does not decode
// (a date stored as a number, text where a number belongs, no id) is
// counted as left out, and the others come across.
template <StoredRecord R>
std::vector<R> decodeEach(Statement& statement, std::string_view kind, LeftOutRows& leftOut) {
    auto rows = fetchRows(statement);
    std::vector<R> records;
    if (rows.empty()) return records;
    const auto indexes = columnIndexes<R>(rows.front().names());
    for (auto& row : rows) {
        try {
            auto record = decodeRecord<R>(row.view(), indexes);
            if (record.id.empty()) throw DatabaseError("column \"id\": empty");
            records.push_back(std::move(record));
        } catch (const DatabaseError& error) {
            leftOut.add(kind, error.what());
        }
    }
    return records;
}

template <StoredRecord R>
std::vector<R> readEach(AppDatabase& oldFile, std::string_view kind, LeftOutRows& leftOut) {
    return oldFile.dbWriter().read([&](Connection& c) {
        auto statement = selectAll(c, tableOf<R>(), std::nullopt);
        return decodeEach<R>(statement, kind, leftOut);
    });
}

// Writes each record with `write(connection, record)`, which tells whether
// it wrote the row. A record that fails is reported under the prefix,
// counted as left out and skipped; the others are kept. Returns the records
// written.
template <class R, class Write>
std::vector<R> writeEach(CopyRun& run, const std::vector<R>& records, std::string_view kind,
                         std::string_view prefix, Write&& write) {
    std::vector<R> written;
    for (const auto& record : records) {
        try {
            if (write(run.current, record)) written.push_back(record);
        } catch (const DatabaseError& error) {
            // SQLite ends the whole transaction on some errors (a full disk,
            // a failed write); going on would commit the rest row by row
            // and leave a copy half done.
            if (!run.current.inTransaction()) throw;
            consoleLine(std::string(prefix) + error.what());
            run.leftOut.add(kind, error.what());
        }
    }
    return written;
}

// Only rows the current file does not hold yet are written: what the user
// made there before the copy (the default assistant edited) stays.
template <class R>
std::vector<R> insertMissing(CopyRun& run, const std::vector<R>& records, std::string_view kind,
                             std::string_view prefix) {
    return writeEach(run, records, kind, prefix, [](Connection& c, const R& record) {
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
void copyIcons(CopyRun& run, AppDatabase& oldFile) {
    writeEach(run, readEach<MorlaneIcon>(oldFile, "icon", run.leftOut), "icon",
              "迁移icon失败:", [](Connection& c, const MorlaneIcon& icon) {
                  if (insertRecordIfMissing(c, icon)) return true;
                  if (!isPlaceholderIcon(c, icon.id)) return false;
                  upsertRecord(c, icon);
                  return true;
              });
}

// Assistants made from the prompts that have an icon; returns those written.
std::vector<ChatAssistant> convertPromptsToAssistants(CopyRun& run, AppDatabase& oldFile) {
    const auto prompts = oldFile.dbWriter().read([&](Connection& c) {
        auto statement = c.prepare(promptsWithIcon);
        return decodeEach<ChatPrompt>(statement, "assistant", run.leftOut);
    });
    std::vector<ChatAssistant> assistants;
    for (const auto& prompt : prompts) assistants.push_back(ChatAssistant::fromPrompt(prompt));
    return insertMissing(run, assistants, "assistant", "迁移Prompt失败:");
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

void copyConversations(CopyRun& run, AppDatabase& oldFile, const BundleTexts& bundle) {
    auto conversations = readEach<ChatOldConversation>(oldFile, "conversation", run.leftOut);
    const auto defaultPrompt = ChatPrompt::defaultPrompt(bundle);
    for (auto& conversation : conversations) conversation.prompt = defaultPrompt;
    // The assistants written by this copy are not committed yet, so only
    // the copy's own connection sees them.
    const auto known = storedAssistantIds(run.current);
    // A conversation whose prompt did not become an assistant would be
    // refused, and its messages with it; the default assistant keeps them.
    for (auto& conversation : conversations)
        if (!known.contains(conversation.promptId))
            conversation.promptId = std::string(ChatAssistant::defaultAssistantId);
    insertMissing(run, conversations, "conversation", "迁移Conversation失败:");
}

void copyMessages(CopyRun& run, AppDatabase& oldFile) {
    insertMissing(run, readEach<ChatMessage>(oldFile, "message", run.leftOut), "message",
                  "迁移Message失败:");
}

// The default assistant, unless the file has one with its id: the user's
// own edits of it, or the old file's prompt "1" converted just before, win.
void insertDefaultAssistant(CopyRun& run, const BundleTexts& bundle) {
    try {
        insertRecordIfMissing(run.current, ChatAssistant::defaultAssistant(bundle));
    } catch (const DatabaseError& error) {
        if (!run.current.inTransaction()) throw;
        consoleLine(std::string("数据库save失败:") + error.what());
    }
}

void rememberLeftOut(const LeftOutRows& leftOut, Defaults& defaults) {
    if (leftOut.count() == 0) return;
    const auto text =
        std::to_string(leftOut.count()) + (leftOut.count() == 1 ? " row" : " rows") +
        " of the earlier version of Morlane could not be read or stored and were left out of "
        "the copy of its conversations: " +
        leftOut.summary() + ".";
    consoleLine(text);
    defaults.set(oldFileCopyNoticeKey, text);
}

// Every step in foreign-key order: icons before the assistants that show
// them, assistants before their conversations, conversations before their
// messages, all in one transaction: a copy cut short (the program killed,
// the disk full) leaves nothing of itself, and runs whole at the next
// start. False when the copy failed as a whole.
bool copyOldFile(AppDatabase& database, AppDatabase& oldFile, const StoreServices& services) {
    try {
        std::vector<ChatAssistant> assistants;
        LeftOutRows leftOut;
        database.dbWriter().write([&](Connection& c) {
            CopyRun run{c, {}};
            copyIcons(run, oldFile);
            assistants = convertPromptsToAssistants(run, oldFile);
            insertDefaultAssistant(run, services.bundle);
            copyConversations(run, oldFile, services.bundle);
            copyMessages(run, oldFile);
            leftOut = std::move(run.leftOut);
        });
        rememberLeftOut(leftOut, services.defaults);
        uploadLater(std::move(assistants), services);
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
        makePrivateFolder(file.parent_path());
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
    auto leftOut = services.defaults.get(oldFileCopyNoticeKey);
    if (!leftOut.empty())
        opened.notices.push_back({StartupNotice::Kind::rowsLeftOut,
                                  AppDatabase::fileLocation(SqliteFileVersion::v1),
                                  std::move(leftOut)});
    return opened;
}

void startupNoticeShown(const StartupNotice& notice, Defaults& defaults) {
    if (notice.kind == StartupNotice::Kind::rowsLeftOut) defaults.remove(oldFileCopyNoticeKey.name);
}

}  // namespace morlane
