#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/ConnectionPool.h"

namespace morlane {

// An ordered list of named schema changes. Each applied one is recorded in a
// bookkeeping table of the file and never runs again.
class DatabaseMigrator {
public:
    using Body = std::function<void(Connection&)>;

    // The bookkeeping table. No earlier release of the program wrote one on
    // this platform, so the name is ours to choose.
    static constexpr std::string_view bookkeepingTable = "schema_migrations";

    void registerMigration(std::string identifier, Body body);

    // Applies, in registration order, every migration the file lacks. Each
    // runs in its own transaction with foreign keys off and must leave no
    // foreign-key violation; the first failure is rolled back and thrown,
    // and later migrations are not tried.
    void migrate(ConnectionPool& pool) const;

    // Runs every migration's body in order on the connection, recording
    // nothing: the schema this release makes, for comparing with a file's.
    void applyAll(Connection& connection) const;

    // The identifiers recorded in the file; none when it has no bookkeeping
    // table yet.
    static std::vector<std::string> appliedIdentifiers(Connection& connection);

    // The identifiers recorded in the file that are not registered here, in
    // the file's order: migrations of a newer release of the program.
    std::vector<std::string> unknownIdentifiers(Connection& connection) const;

private:
    struct Migration {
        std::string identifier;
        Body body;
    };
    std::vector<Migration> migrations_;
};

}  // namespace morlane
