#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/Cloudable.h"
#include "store/Connection.h"

namespace morlane {

class AppDatabase;

// Deletions of cloud records that the server has not confirmed yet, kept in
// the current file ("cloudPendingDelete"), so that a deletion made while the
// account is unavailable, or lost to a crash, still reaches the server, and
// a fetch never brings the deleted record back in the meantime.
//
// A deletion may wait for an upload: a prompt of the older library leaves
// the cloud only once the assistant made from it is stored there.
struct CloudPendingDeletes {
    // Creates the table (a migration of the current file).
    static void createTable(Connection& connection);

    // Keeps the deletions inside an open write; adding one again without
    // `waitsFor` releases it.
    static void add(Connection& connection, const std::vector<CloudItem>& items,
                    const std::optional<std::string>& waitsFor = std::nullopt);
    static void add(AppDatabase& db, const std::vector<CloudItem>& items);

    // Deletions that wait for nothing, oldest first, as items to delete.
    static std::vector<CloudItem> ready(AppDatabase& db);
    // Record names of every kept deletion.
    static std::set<std::string> names(Connection& connection);

    // Releases, inside an open write, the deletions that waited for the
    // records now uploaded; returns them.
    static std::vector<CloudItem> release(Connection& connection,
                                          const std::vector<std::string>& uploadedNames);

    // Forgets deletions the server confirmed.
    static void remove(AppDatabase& db, const std::vector<CloudItem>& items);

    // Deletes a stored row by id and keeps the deletion of its cloud record,
    // in one write: what a user's deletion of an assistant or an assistant
    // file needs, so neither half is lost to a crash. The row's own
    // cascades apply. Throws DatabaseError.
    static void deleteRowAndRecord(AppDatabase& db, Table table, const std::string& id);
};

}  // namespace morlane
