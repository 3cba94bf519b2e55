/*
 * Compares a file's tables with a reference schema made by running the migrations on an empty
 * in-memory database. For each reference table, the columns of both sides are read through
 * SQLite's table_info and checked in both directions: expected columns must exist, and extra ones
 * must not block an insert. The first problem found ends the check. Column types, foreign keys,
 * indexes and tables found only in the file are not compared.
 */
#include "store/SchemaCompatibility.h"

#include <vector>

#include "store/Row.h"

namespace morlane {

namespace {

struct ColumnInfo {
    std::string name;
    bool notNull = false;
    bool hasDefault = false;
    bool primaryKey = false;
};

// Sorting by name makes the first reported problem the same on every run.
std::vector<std::string> tablesOf(Connection& connection) {
    std::vector<std::string> tables;
    auto statement = connection.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY name");
    while (statement.step()) tables.push_back(std::get<std::string>(statement.column(0)));
    return tables;
}

std::vector<ColumnInfo> columnsOf(Connection& connection, const std::string& table) {
    std::vector<ColumnInfo> columns;
    auto statement = connection.prepare(
        "SELECT name, \"notnull\", dflt_value, pk "
        "FROM pragma_table_info(?)");
    statement.bind(1, table);
    while (statement.step()) {
        // dflt_value is NULL when no default is declared, and pk is the column's position in the
        // primary key, counted from 1, or 0 outside it.
        columns.push_back({std::get<std::string>(statement.column(0)),
                           std::get<std::int64_t>(statement.column(1)) != 0,
                           !isNull(statement.column(2)),
                           std::get<std::int64_t>(statement.column(3)) != 0});
    }
    return columns;
}

bool hasColumn(const std::vector<ColumnInfo>& columns, const std::string& name) {
    for (const auto& column : columns)
        if (sameIdentifier(column.name, name)) return true;
    return false;
}

std::optional<std::string> tableIncompatibility(const std::string& table,
                                                const std::vector<ColumnInfo>& expected,
                                                const std::vector<ColumnInfo>& found) {
    if (found.empty()) return "the table \"" + table + "\" is missing";
    for (const auto& column : expected)
        if (!hasColumn(found, column.name))
            return "the table \"" + table + "\" has no column \"" + column.name + "\"";
    for (const auto& column : found) {
        // Past this line the column is unknown to this release. One declared NOT NULL DEFAULT 0
        // passes, since SQLite fills it in; plain NOT NULL is reported.
        if (hasColumn(expected, column.name)) continue;
        // Every row this release writes would lack a value there.
        if (column.notNull && !column.hasDefault && !column.primaryKey)
            return "the table \"" + table + "\" has a column \"" + column.name +
                   "\" that needs a value this version cannot give";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> schemaIncompatibility(Connection& file,
                                                 const DatabaseMigrator& migrations) {
    Connection expected(":memory:", 0);
    migrations.applyAll(expected);
    for (const auto& table : tablesOf(expected)) {
        // The migrator's own table holds no user records, so it is left out of the comparison.
        if (table == DatabaseMigrator::bookkeepingTable) continue;
        if (auto problem =
                tableIncompatibility(table, columnsOf(expected, table), columnsOf(file, table)))
            return problem;
    }
    return std::nullopt;
}

}  // namespace morlane
