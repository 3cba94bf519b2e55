#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "store/CloudSubscriber.h"
#include "store/ConnectionPool.h"
#include "store/DatabaseMigrator.h"
#include "store/SqliteFileVersion.h"
#include "store/Table.h"

namespace morlane {

struct ChatAssistant;
class CloudService;
struct CloudAction;
struct CloudItem;

// The store of one database file: its connection pool, migrated to the
// file's last schema when opened, and the cloud changes waiting to be written.
class AppDatabase : public CloudSubscriber, public std::enable_shared_from_this<AppDatabase> {
public:
    // Told after cloud changes were merged into the file (see
    // `setDatabaseChangesObserver`).
    static constexpr Notification<> databaseChanges{"NotificationDatabaseChanges"};

    // Takes the pool of an open file and applies the file's migrations;
    // throws the first migration error. Migrations recorded in the file that
    // this release does not know are kept in `newerMigrations`. A current
    // file that a newer release changed so that this one cannot read and
    // write it is refused (thrown) before anything in it changes.
    AppDatabase(std::unique_ptr<ConnectionPool> dbWriter, SqliteFileVersion version);
    ~AppDatabase() override;

    // Opens the file at "<Documents>/com.veldarine.gpt/<file name>", creating
    // the folder and the file when missing. A failure stops the program with
    // "Unresolved error " and the path and SQLite's message.
    static std::shared_ptr<AppDatabase> makeDatabase(SqliteFileVersion version);

    // Opens a file at a given path; throws on failure.
    static std::shared_ptr<AppDatabase> open(const std::filesystem::path& file,
                                             SqliteFileVersion version);

    // Where makeDatabase puts the file of a version.
    static std::filesystem::path fileLocation(SqliteFileVersion version);

    // The migrations of a file. Creating the tables is the first of each.
    static DatabaseMigrator migrations(SqliteFileVersion version);

    SqliteFileVersion sqliteFileVersion() const { return version_; }
    ConnectionPool& dbWriter() const { return *dbWriter_; }

    // The migrations a newer release applied to the file, found when it was
    // opened; empty for a file of this release or an older one. The file is
    // used all the same, but the user should know.
    const std::vector<std::string>& newerMigrations() const { return newerMigrations_; }

    // Runs the work in one transaction on the writer with foreign-key
    // enforcement off, and switches it back on afterwards whatever happened.
    void writeWithoutForeignKeys(const std::function<void(Connection&)>& work);

    // Cloud sync: the service that uploads rows not yet in the cloud after
    // each complete fetch, and the default assistant that takes over the
    // conversations of an assistant deleted elsewhere. The service must
    // outlive the store, or be replaced by none first.
    void useCloud(CloudService* cloud, const ChatAssistant& defaultAssistant);

    // Cloud sync: changes and deletions are collected while a fetch runs and
    // merged when it completes (see CloudMerge.h). Events may arrive on any
    // thread; a fetch completes on sync's own.
    void handleCloudAction(const CloudAction& action) override;

    // Called after a merge that brought changes, on the thread that wrote
    // them; the application posts `databaseChanges` from here.
    void setDatabaseChangesObserver(std::function<void()> observer);

    // Number of collected changes and deletions of a table (for inspection).
    std::size_t pendingChanges(Table table) const;
    std::size_t pendingDeletions(Table table) const;

    // Marks the rows of uploaded records as stored in the cloud, each only
    // while it still holds what was uploaded (a row saved again meanwhile
    // waits for its own upload), and releases the cloud deletions that
    // waited for these records; returns the released ones. A failure is
    // written to the console and leaves the rows unmarked.
    std::vector<CloudItem> markRowsInCloud(Table table, const std::vector<CloudItem>& uploaded);

    // Sends the deletions `markRowsInCloud` released, unless there are none.
    static void sendReleasedDeletions(CloudService& cloud, std::vector<CloudItem> released);

private:
    struct CloudState;

    void refuseIfUnusable(const DatabaseMigrator& migrator);
    void applyCloudChanges(const CloudAction& complete);
    void uploadRowsNotInCloud();
    template <class Record>
    void uploadNotInCloud(CloudService& cloud);

    SqliteFileVersion version_;
    std::unique_ptr<ConnectionPool> dbWriter_;
    std::vector<std::string> newerMigrations_;
    std::unique_ptr<CloudState> cloud_;
};

// Writes the message to standard error and stops the program.
[[noreturn]] void fatalError(const std::string& message);
// Shown the message of a fatal error before the program stops, so a user
// who started it from a menu sees why (set by the application; none by
// default). Runs on the thread that met the error.
void setFatalErrorPresenter(std::function<void(const std::string& message)> presenter);

}  // namespace morlane
