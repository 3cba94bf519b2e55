/*
 * Keeps a table of cloud deletions still owed to the server. An entry comes in through add, either
 * ready at once or naming the upload it waits for in waitsFor. A null there is the mark of
 * readiness: release sets it once the awaited record is uploaded, and ready selects by it. An
 * entry stays in the table until remove drops it, so a deletion that was sent but not confirmed is
 * offered again.
 */
#include "store/CloudPendingDeletes.h"

#include "store/AppDatabase.h"
#include "store/RecordSql.h"
#include "store/StoredDate.h"

namespace morlane {

namespace {

constexpr std::string_view createSql = R"(CREATE TABLE IF NOT EXISTS "cloudPendingDelete" (
  "recordName" TEXT PRIMARY KEY,
  "recordType" TEXT NOT NULL,
  "waitsFor" TEXT,
  "createdAt" DATE NOT NULL))";

CloudItem itemOf(const std::string& type, const std::string& name) {
    // Rows are only written from items, so the type names a table.
    return CloudItem{tableNamed(type).value_or(Table::chatAssistant), name, {}};
}

}  // namespace

void CloudPendingDeletes::createTable(Connection& connection) {
    connection.execute(createSql);
    connection.schemaChanged();
}

// The record name is the key, so a record has one entry at most. Adding it again changes waitsFor
// alone: the entry keeps its createdAt, its type and its rowid, and with that its place in the
// order of ready.
void CloudPendingDeletes::add(Connection& connection, const std::vector<CloudItem>& items,
                              const std::optional<std::string>& waitsFor) {
    const std::string sql =
        "INSERT INTO \"cloudPendingDelete\" (\"recordName\", \"recordType\", \"waitsFor\", "
        "\"createdAt\") VALUES (?, ?, ?, ?) ON CONFLICT(\"recordName\") DO UPDATE SET "
        "\"waitsFor\" = excluded.\"waitsFor\"";
    const auto now = storedDateText(std::chrono::system_clock::now());
    for (const auto& item : items) {
        // A cached statement is reset when its handle goes, ready for the next row.
        auto insert = connection.cached(sql);
        insert.bind(1, item.recordName);
        insert.bind(2, std::string(tableName(item.table)));
        insert.bind(3, waitsFor ? DatabaseValue(*waitsFor) : DatabaseValue());
        insert.bind(4, now);
        insert.run();
    }
}

void CloudPendingDeletes::add(AppDatabase& db, const std::vector<CloudItem>& items) {
    if (items.empty()) return;
    db.dbWriter().write([&](Connection& c) { add(c, items); });
}

std::vector<CloudItem> CloudPendingDeletes::ready(AppDatabase& db) {
    return db.dbWriter().read([](Connection& c) {
        // Rowids grow as entries are inserted, which gives oldest first without comparing the date
        // texts.
        auto select = c.prepare(
            "SELECT \"recordType\", \"recordName\" FROM \"cloudPendingDelete\" "
            "WHERE \"waitsFor\" IS NULL ORDER BY rowid");
        std::vector<CloudItem> items;
        while (select.step())
            items.push_back(itemOf(std::get<std::string>(select.column(0)),
                                   std::get<std::string>(select.column(1))));
        return items;
    });
}

std::set<std::string> CloudPendingDeletes::names(Connection& connection) {
    auto select = connection.prepare("SELECT \"recordName\" FROM \"cloudPendingDelete\"");
    std::set<std::string> names;
    while (select.step()) names.insert(std::get<std::string>(select.column(0)));
    return names;
}

// Several deletions may wait for one name, and all are returned; a name nothing waits for adds
// none.
std::vector<CloudItem> CloudPendingDeletes::release(Connection& connection,
                                                    const std::vector<std::string>& uploadedNames) {
    std::vector<CloudItem> released;
    for (const auto& name : uploadedNames) {
        auto select = connection.cached(
            "SELECT \"recordType\", \"recordName\" FROM \"cloudPendingDelete\" "
            "WHERE \"waitsFor\" = ?");
        auto update = connection.cached(
            "UPDATE \"cloudPendingDelete\" SET \"waitsFor\" = NULL WHERE \"waitsFor\" = ?");
        select.bind(1, name);
        // The rows must be read before the update, which clears the very value that finds them.
        while (select.step())
            released.push_back(itemOf(std::get<std::string>(select.column(0)),
                                      std::get<std::string>(select.column(1))));
        update.bind(1, name);
        update.run();
    }
    return released;
}

// Entries are matched by record name alone, whether or not they still wait.
void CloudPendingDeletes::remove(AppDatabase& db, const std::vector<CloudItem>& items) {
    if (items.empty()) return;
    db.dbWriter().write([&](Connection& c) {
        for (const auto& item : items) {
            auto erase = c.cached("DELETE FROM \"cloudPendingDelete\" WHERE \"recordName\" = ?");
            erase.bind(1, item.recordName);
            erase.run();
        }
    });
}

void CloudPendingDeletes::deleteRowAndRecord(AppDatabase& db, Table table, const std::string& id) {
    db.dbWriter().write([&](Connection& c) {
        deleteWhere(c, std::string(tableName(table)), "id", id);
        // The overload taking the connection joins the write already open here. The deletion is
        // kept even when no row had the id, and it waits for nothing, so ready offers it from then
        // on.
        add(c, {CloudItem{table, cloudRecordName(table, id), {}}});
    });
}

}  // namespace morlane
