#include "store/DatabaseMigrator.h"

#include <algorithm>

#include "store/Row.h"

namespace morlane {

namespace {

void createBookkeeping(Connection& connection) {
    connection.execute("CREATE TABLE IF NOT EXISTS " +
                       quotedIdentifier(DatabaseMigrator::bookkeepingTable) +
                       " (\"identifier\" TEXT NOT NULL PRIMARY KEY)");
}

void checkForeignKeys(Connection& connection) {
    auto check = connection.prepare("PRAGMA foreign_key_check");
    if (check.step()) {
        throw DatabaseError("foreign key violation in table " +
                            std::get<std::string>(check.column(0)));
    }
}

bool isApplied(Connection& connection, const std::string& identifier) {
    const auto applied = DatabaseMigrator::appliedIdentifiers(connection);
    return std::find(applied.begin(), applied.end(), identifier) != applied.end();
}

void apply(Connection& connection, const std::string& identifier,
           const DatabaseMigrator::Body& body) {
    connection.execute("BEGIN IMMEDIATE");
    try {
        // Another process may have opened the file and migrated it meanwhile.
        if (isApplied(connection, identifier)) {
            connection.execute("COMMIT");
            return;
        }
        body(connection);
        auto record = connection.prepare("INSERT INTO " +
                                         quotedIdentifier(DatabaseMigrator::bookkeepingTable) +
                                         " (\"identifier\") VALUES (?)");
        record.bind(1, identifier);
        record.run();
        checkForeignKeys(connection);
        connection.execute("COMMIT");
    } catch (...) {
        if (connection.inTransaction()) connection.execute("ROLLBACK");
        throw;
    }
}

}  // namespace

void DatabaseMigrator::registerMigration(std::string identifier, Body body) {
    migrations_.push_back({std::move(identifier), std::move(body)});
}

std::vector<std::string> DatabaseMigrator::appliedIdentifiers(Connection& connection) {
    std::vector<std::string> identifiers;
    auto statement =
        connection.prepare("SELECT \"identifier\" FROM " + quotedIdentifier(bookkeepingTable));
    for (const auto& row : fetchRows(statement))
        identifiers.push_back(std::get<std::string>(row.values()[0]));
    return identifiers;
}

void DatabaseMigrator::migrate(ConnectionPool& pool) const {
    pool.barrierWrite([&](Connection& connection) {
        createBookkeeping(connection);
        for (const auto& migration : migrations_) {
            if (isApplied(connection, migration.identifier)) continue;
            // SQLite ignores this pragma inside a transaction, so it goes around it.
            connection.execute("PRAGMA foreign_keys = OFF");
            try {
                apply(connection, migration.identifier, migration.body);
            } catch (...) {
                connection.execute("PRAGMA foreign_keys = ON");
                connection.schemaChanged();
                throw;
            }
            connection.execute("PRAGMA foreign_keys = ON");
            connection.schemaChanged();
        }
    });
}

}  // namespace morlane
