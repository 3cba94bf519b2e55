/*
 * Opens the SQLite file, brings its schema up to date and offers writes with foreign keys switched
 * off. makeDatabase works out the path, makes the folder and calls open, which hands a new
 * connection pool to the constructor. For a v3 file the constructor checks whether it can be used
 * before it migrates, so a refused file gets no migration. Errors leave open as exceptions, while
 * makeDatabase turns them into fatalError, which ends the process.
 */
#include "store/AppDatabase.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Console.h"
#include "platform/PrivateFiles.h"
#include "platform/UserFolders.h"
#include "store/AppDatabaseCloudState.h"
#include "store/CloudPendingDeletes.h"
#include "store/RecordSql.h"
#include "store/Schema.h"
#include "store/SchemaChanges.h"
#include "store/SchemaCompatibility.h"

namespace morlane {

namespace {

constexpr std::string_view folderName = "com.veldarine.gpt";

}  // namespace

namespace {

std::function<void(const std::string&)>& fatalErrorPresenter() {
    // Being local to the function, it is made on first use, so a presenter can be set even while
    // other statics are still being initialised.
    static std::function<void(const std::string&)> presenter;
    return presenter;
}

}  // namespace

void setFatalErrorPresenter(std::function<void(const std::string& message)> presenter) {
    fatalErrorPresenter() = std::move(presenter);
}

void fatalError(const std::string& message) {
    // Written and flushed before the presenter runs, so the message is out even if the presenter
    // does not return. An unset presenter is an empty function and is skipped.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    if (const auto& present = fatalErrorPresenter()) present(message);
    std::abort();
}

AppDatabase::AppDatabase(std::unique_ptr<ConnectionPool> dbWriter, SqliteFileVersion version)
    : version_(version), dbWriter_(std::move(dbWriter)), cloud_(std::make_unique<CloudState>()) {
    const auto migrator = migrations(version_);
    // The old file only feeds the copy, which leaves out what it cannot read.
    if (version_ == SqliteFileVersion::v3) refuseIfUnusable(migrator);
    migrator.migrate(*dbWriter_);
    newerMigrations_ =
        dbWriter_->read([&](Connection& c) { return migrator.unknownIdentifiers(c); });
}

// A file that a newer release changed is used as it is when this release can
// read and write it. When it cannot (a column it reads was dropped, a column
// it never fills must be filled), every save would fail or nothing would
// show, so the file is refused before anything in it changes.
void AppDatabase::refuseIfUnusable(const DatabaseMigrator& migrator) {
    dbWriter_->barrierWrite([&](Connection& c) {
        const auto newer = migrator.unknownIdentifiers(c);
        // Unknown migrations alone are no reason to refuse: the schema is compared next, and
        // without a problem the file is used.
        if (newer.empty()) return;
        const auto problem = schemaIncompatibility(c, migrator);
        if (!problem) return;
        std::string changes;
        // Two unknown identifiers 1.4.0 and 1.5.0 would read "1.4.0, 1.5.0" in the message.
        for (const auto& identifier : newer) changes += (changes.empty() ? "" : ", ") + identifier;
        throw DatabaseError(
            "this file was written by a newer version of Morlane (its schema changes " + changes +
            " are unknown to this version), and this version cannot use it: " + *problem +
            ". Start the newer version of Morlane again to use these conversations; this version "
            "has left the file as it was.");
    });
}

// Identifiers are compared with those found in the file, so renaming one here would make files
// that already have it look as if a newer release had changed them.
DatabaseMigrator AppDatabase::migrations(SqliteFileVersion version) {
    DatabaseMigrator migrator;
    if (version == SqliteFileVersion::v3) {
        migrator.registerMigration("1.0.0", [](Connection& c) {
            createTables(c, SqliteFileVersion::v3);
            seedDefaultTabIcon(c);
        });
        migrator.registerMigration("1.1.0", CloudPendingDeletes::createTable);
        migrator.registerMigration("1.2.0", addHistoryIndexes);
        migrator.registerMigration("1.3.0", addMessageEndedByError);
    } else {
        migrator.registerMigration("2.0.2",
                                   [](Connection& c) { createTables(c, SqliteFileVersion::v1); });
        migrator.registerMigration("2.0.9", addMessageFontSize);
        migrator.registerMigration("2.1.4", rebuildChatPromptTable);
    }
    return migrator;
}

std::filesystem::path AppDatabase::fileLocation(SqliteFileVersion version) {
    return documentsFolder() / folderName / databaseFileName(version);
}

std::shared_ptr<AppDatabase> AppDatabase::open(const std::filesystem::path& file,
                                               SqliteFileVersion version) {
    try {
        return std::make_shared<AppDatabase>(std::make_unique<ConnectionPool>(file), version);
    } catch (const DatabaseError& error) {
        // Puts the path in front of the message and keeps the error code, so callers can still
        // tell the cause.
        throw DatabaseError(file.string() + ": " + error.what(), error.code());
    }
}

std::shared_ptr<AppDatabase> AppDatabase::makeDatabase(SqliteFileVersion version) {
    const auto file = fileLocation(version);
    try {
        makePrivateFolder(file.parent_path());
        return open(file, version);
    } catch (const std::exception& error) {
        // fatalError aborts, so control does not run off the end of this function without a
        // result.
        fatalError(std::string("Unresolved error ") + error.what());
    }
}

void AppDatabase::writeWithoutForeignKeys(const std::function<void(Connection&)>& work) {
    dbWriter_->barrierWrite([&](Connection& connection) {
        connection.execute("PRAGMA foreign_keys = OFF");
        std::exception_ptr failure;
        try {
            // IMMEDIATE takes the write lock at the start, so the work does not find out halfway
            // that another connection holds it.
            connection.execute("BEGIN IMMEDIATE");
            work(connection);
            connection.execute("COMMIT");
        } catch (...) {
            // Kept for later instead of leaving at once, because enforcement must be switched on
            // again first.
            failure = std::current_exception();
            // SQLite ends the transaction by itself on some errors, and a ROLLBACK would then
            // fail. An error from the ROLLBACK is dropped in favour of the one that led to it.
            if (connection.inTransaction()) {
                try {
                    connection.execute("ROLLBACK");
                } catch (const DatabaseError&) {
                }
            }
        }
        try {
            connection.execute("PRAGMA foreign_keys = ON");
        } catch (...) {
            if (!failure) failure = std::current_exception();
            // One more try: a connection left without enforcement would
            // let every later write break the schema's links.
            connection.execute("PRAGMA foreign_keys = ON");
        }
        if (failure) std::rethrow_exception(failure);
    });
}

}  // namespace morlane
