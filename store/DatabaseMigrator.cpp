#include "store/DatabaseMigrator.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>

#include "store/Row.h"

namespace morlane {

namespace {

void createBookkeeping(Connection& connection) {
    connection.execute("CREATE TABLE IF NOT EXISTS " +
                       quotedIdentifier(DatabaseMigrator::bookkeepingTable) +
                       " (\"identifier\" TEXT NOT NULL PRIMARY KEY)");
}

// One row of "PRAGMA foreign_key_check": the table, the rowid of the row
// whose link dangles, and the table it should name.
using Violation = std::tuple<std::string, std::int64_t, std::string>;

std::set<Violation> foreignKeyViolations(Connection& connection) {
    std::set<Violation> violations;
    auto check = connection.prepare("PRAGMA foreign_key_check");
    while (check.step()) {
        const auto rowid = check.column(1);
        violations.emplace(std::get<std::string>(check.column(0)),
                           std::holds_alternative<std::int64_t>(rowid)
                               ? std::get<std::int64_t>(rowid)
                               : std::int64_t{-1},
                           std::get<std::string>(check.column(2)));
    }
    return violations;
}

// Only links the migration broke fail it. A file may hold dangling links of
// its own (written by a release that did not enforce them); they are not
// the migration's doing, and refusing them would refuse the file at every
// start.
void checkForeignKeys(Connection& connection, const std::set<Violation>& before) {
    for (const auto& violation : foreignKeyViolations(connection))
        if (!before.contains(violation))
            throw DatabaseError("foreign key violation in table " + std::get<0>(violation));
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
        const auto dangling = foreignKeyViolations(connection);
        body(connection);
        auto record = connection.prepare("INSERT INTO " +
                                         quotedIdentifier(DatabaseMigrator::bookkeepingTable) +
                                         " (\"identifier\") VALUES (?)");
        record.bind(1, identifier);
        record.run();
        checkForeignKeys(connection, dangling);
        connection.execute("COMMIT");
    } catch (...) {
        // A failing ROLLBACK must not replace the error that made it necessary.
        if (connection.inTransaction()) connection.tryExecute("ROLLBACK");
        throw;
    }
}

// After a failed migration: the transaction is gone and enforcement is back
// on, as far as the connection allows; nothing here may throw, so the
// migration's own error is the one reported. One more try each, as a
// connection left without enforcement would let later writes break links.
void recoverAfterFailure(Connection& connection) noexcept {
    for (int attempt = 0; attempt < 2 && connection.inTransaction(); ++attempt)
        connection.tryExecute("ROLLBACK");
    for (int attempt = 0; attempt < 2; ++attempt)
        if (connection.tryExecute("PRAGMA foreign_keys = ON")) break;
}

}  // namespace

void DatabaseMigrator::registerMigration(std::string identifier, Body body) {
    migrations_.push_back({std::move(identifier), std::move(body)});
}

void DatabaseMigrator::applyAll(Connection& connection) const {
    for (const auto& migration : migrations_) migration.body(connection);
}

std::vector<std::string> DatabaseMigrator::appliedIdentifiers(Connection& connection) {
    std::vector<std::string> identifiers;
    auto exists = connection.prepare(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    exists.bind(1, std::string(bookkeepingTable));
    if (!exists.step()) return identifiers;
    auto statement =
        connection.prepare("SELECT \"identifier\" FROM " + quotedIdentifier(bookkeepingTable));
    for (const auto& row : fetchRows(statement))
        identifiers.push_back(std::get<std::string>(row.values()[0]));
    return identifiers;
}

std::vector<std::string> DatabaseMigrator::unknownIdentifiers(Connection& connection) const {
    std::vector<std::string> unknown;
    for (auto& identifier : appliedIdentifiers(connection)) {
        const bool known = std::any_of(migrations_.begin(), migrations_.end(),
                                       [&](const auto& m) { return m.identifier == identifier; });
        if (!known) unknown.push_back(std::move(identifier));
    }
    return unknown;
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
                recoverAfterFailure(connection);
                connection.schemaChanged();
                throw;
            }
            connection.execute("PRAGMA foreign_keys = ON");
            connection.schemaChanged();
        }
    });
}

}  // namespace morlane
