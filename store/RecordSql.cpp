/*
 * Builds SQLite statements for records and runs the writes and deletes itself, while `selectAll`
 * and `selectWhere` hand back a prepared statement that has not been stepped. SQL cannot bind
 * table or column names, so they are looked up in the schema and quoted. Both inserts share
 * `runInsert`, which asks the connection for a plan worked out by `makeInsertPlan` and binds the
 * values that the plan picks. Reads and deletes by column pass through `checkedColumn` before
 * their text is prepared.
 */
#include "store/RecordSql.h"

#include <algorithm>

namespace morlane {

namespace {

// SQLite allows at least this many bound parameters in one statement.
constexpr std::size_t parametersPerQuery = 500;

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// An empty column list is taken to mean that the table does not exist, so a wrong table name fails
// here, before any SQL is built from it.
const std::vector<std::string>& existingColumns(Connection& connection, const std::string& table) {
    const auto& columns = connection.tableColumns(table);
    if (columns.empty()) throw DatabaseError("no such table: " + table);
    return columns;
}

}  // namespace

std::string checkedColumn(Connection& connection, const std::string& table,
                          std::string_view column) {
    for (const auto& name : existingColumns(connection, table))
        if (sameIdentifier(name, column)) return name;
    throw DatabaseError("table " + table + " has no column named " + std::string(column));
}

namespace {

enum class OnConflict { update, keep };

// `parameters[k]` holds the index in `columns` of the value for the k-th `?`. If a record writes
// id, color, name and the table has no color, the names are id and name, the parameters are {0,
// 2}, and the update sets only name.
WritePlan makeInsertPlan(Connection& connection, const std::string& table,
                         std::string_view primaryKey, const std::vector<EncodedColumn>& columns,
                         OnConflict onConflict) {
    const auto& real = existingColumns(connection, table);
    WritePlan plan;
    std::vector<std::string> names;
    std::optional<std::string> key;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto name = columns[i].first;
        auto found = std::find_if(real.begin(), real.end(),
                                  [&](const std::string& r) { return sameIdentifier(r, name); });
        if (found == real.end()) continue;  // a column this table does not have
        if (sameIdentifier(name, primaryKey)) key = quotedIdentifier(*found);
        names.push_back(quotedIdentifier(*found));
        plan.parameters.push_back(i);
    }
    // ON CONFLICT needs the key as its target, so the key must be both among the written columns
    // and in the table.
    if (!key) {
        throw DatabaseError("table " + table + " has no primary key column " +
                            std::string(primaryKey));
    }
    // The key is not assigned, because a conflicting row already matches on it.
    std::vector<std::string> updates;
    for (const auto& name : names)
        if (name != *key) updates.push_back(name + " = excluded." + name);
    plan.sql = "INSERT INTO " + quotedIdentifier(table) + " (" + joined(names, ", ") +
               ") VALUES (" + joined(std::vector<std::string>(names.size(), "?"), ", ") +
               ") ON CONFLICT(" + *key + ") DO ";
    // When the key is the only column written there is nothing to assign, and an empty SET list
    // would be a syntax error, so an update becomes NOTHING too.
    const bool update = onConflict == OnConflict::update && !updates.empty();
    plan.sql += update ? "UPDATE SET " + joined(updates, ", ") : "NOTHING";
    return plan;
}

void runInsert(Connection& connection, const std::string& table, std::string_view primaryKey,
               const std::vector<EncodedColumn>& columns, const void* planKey,
               OnConflict onConflict) {
    // The lookup is not told the conflict mode or the columns, so calls sharing a `planKey` must
    // agree on both: a plan kept from an earlier call holds positions, not names.
    const auto& plan = connection.writePlan(table, planKey, [&] {
        return makeInsertPlan(connection, table, primaryKey, columns, onConflict);
    });
    auto statement = connection.cached(plan.sql);
    // SQLite numbers parameters from 1, the plan from 0. `at` throws if the columns are fewer than
    // the plan expects.
    for (std::size_t i = 0; i < plan.parameters.size(); ++i)
        statement.bindReference(static_cast<int>(i + 1), columns.at(plan.parameters[i]).second);
    statement.run();
}

}  // namespace

void upsertColumns(Connection& connection, const std::string& table, std::string_view primaryKey,
                   const std::vector<EncodedColumn>& columns, const void* planKey) {
    runInsert(connection, table, primaryKey, columns, planKey, OnConflict::update);
}

bool insertColumnsIfMissing(Connection& connection, const std::string& table,
                            std::string_view primaryKey, const std::vector<EncodedColumn>& columns,
                            const void* planKey) {
    runInsert(connection, table, primaryKey, columns, planKey, OnConflict::keep);
    // A row kept by DO NOTHING counts as no change. The count must be read before another write on
    // this connection replaces it.
    return connection.changes() > 0;
}

Statement selectAll(Connection& connection, const std::string& table,
                    const std::optional<OrderTerm>& order) {
    // Called only for its exception when the table is missing.
    existingColumns(connection, table);
    std::string sql = "SELECT * FROM " + quotedIdentifier(table);
    if (order) {
        sql += " ORDER BY " + quotedIdentifier(checkedColumn(connection, table, order->column)) +
               (order->ascending ? " ASC" : " DESC");
    }
    return connection.prepare(sql);
}

Statement selectWhere(Connection& connection, const std::string& table, std::string_view column,
                      const DatabaseValue& value) {
    const auto name = checkedColumn(connection, table, column);
    auto statement = connection.prepare("SELECT * FROM " + quotedIdentifier(table) + " WHERE " +
                                        quotedIdentifier(name) + " = ?");
    // In SQL `= NULL` is never true, so a null value selects no rows.
    statement.bind(1, value);
    return statement;
}

// The values are split into batches: 1200 of them make queries of 500, 500 and 200. An empty list
// runs no query and gives no rows, though the column is still checked. A value repeated within a
// batch finds its row once; repeated in different batches, it finds it once per batch.
std::vector<Row> selectWhereIn(Connection& connection, const std::string& table,
                               std::string_view column, const std::vector<std::string>& values) {
    const auto name = checkedColumn(connection, table, column);
    std::vector<std::pair<std::int64_t, Row>> found;
    for (std::size_t start = 0; start < values.size(); start += parametersPerQuery) {
        const auto count = std::min(parametersPerQuery, values.size() - start);
        // The rowid comes first so that it can be read at index 0 whatever the table's columns
        // are. It stays in the returned rows, ahead of those columns.
        const std::string sql = "SELECT rowid AS \"rowid:order\", * FROM " +
                                quotedIdentifier(table) + " WHERE " + quotedIdentifier(name) +
                                " IN (" + joined(std::vector<std::string>(count, "?"), ", ") + ")";
        auto statement = connection.prepare(sql);
        for (std::size_t i = 0; i < count; ++i)
            statement.bind(static_cast<int>(i + 1), values[start + i]);
        // The pair initialises its first member before its second, so the rowid is copied out
        // before the row's values are moved away.
        for (auto& row : fetchRows(statement))
            found.emplace_back(std::get<std::int64_t>(row.values()[0]), std::move(row));
    }
    // Each batch comes back separately, so order across them has to be made here: rowids 4, 9 from
    // one and 7 from the next become 4, 7, 9.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Row> rows;
    rows.reserve(found.size());
    for (auto& [rowid, row] : found) rows.push_back(std::move(row));
    return rows;
}

// As in `selectWhere`, a null value matches nothing, so it deletes nothing.
void deleteWhere(Connection& connection, const std::string& table, std::string_view column,
                 const DatabaseValue& value) {
    const auto name = checkedColumn(connection, table, column);
    auto statement = connection.prepare("DELETE FROM " + quotedIdentifier(table) + " WHERE " +
                                        quotedIdentifier(name) + " = ?");
    statement.bind(1, value);
    statement.run();
}

void deleteEveryRow(Connection& connection, const std::string& table) {
    existingColumns(connection, table);
    connection.execute("DELETE FROM " + quotedIdentifier(table));
}

}  // namespace morlane
