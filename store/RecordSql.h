#pragma once

// The record layer's statements inside an open read or write: they build SQL
// only from the record's table and from column names found in the table's
// real schema, and bind every value.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/Connection.h"
#include "store/RecordTraits.h"

namespace morlane {

// An ordering term of a fetch: a column and a direction.
struct OrderTerm {
    std::string column;
    bool ascending = true;
};

// The table's real spelling of a column name (ASCII case ignored); fails when
// the table lacks the column or does not exist.
std::string checkedColumn(Connection& connection, const std::string& table,
                          std::string_view column);

// INSERT … ON CONFLICT(primary key) DO UPDATE of the encoded columns that the
// table has. An existing row keeps its rowid and its children, and keeps the
// columns the record does not write. The statement is worked out once per
// `planKey` (one per record type, whose columns always come in one order).
void upsertColumns(Connection& connection, const std::string& table, std::string_view primaryKey,
                   const std::vector<EncodedColumn>& columns, const void* planKey);

// INSERT … ON CONFLICT(primary key) DO NOTHING: a row that exists is left
// exactly as it is. True when the row was inserted.
bool insertColumnsIfMissing(Connection& connection, const std::string& table,
                            std::string_view primaryKey, const std::vector<EncodedColumn>& columns,
                            const void* planKey);

Statement selectAll(Connection& connection, const std::string& table,
                    const std::optional<OrderTerm>& order);
Statement selectWhere(Connection& connection, const std::string& table, std::string_view column,
                      const DatabaseValue& value);
// Rows whose column is one of the values, in the order they were inserted.
std::vector<Row> selectWhereIn(Connection& connection, const std::string& table,
                               std::string_view column, const std::vector<std::string>& values);
void deleteWhere(Connection& connection, const std::string& table, std::string_view column,
                 const DatabaseValue& value);
void deleteEveryRow(Connection& connection, const std::string& table);

template <StoredRecord R>
std::string tableOf() {
    return std::string(tableName(RecordTraits<R>::table));
}

template <StoredRecord R>
void upsertRecord(Connection& connection, const R& record) {
    upsertColumns(connection, tableOf<R>(), RecordTraits<R>::primaryKey, encodeRecord(record),
                  &RecordTraits<R>::columns);
}

// The plans of the two statements must differ, so each has its own key.
template <StoredRecord R>
inline constexpr char insertPlanKey = 0;

template <StoredRecord R>
bool insertRecordIfMissing(Connection& connection, const R& record) {
    return insertColumnsIfMissing(connection, tableOf<R>(), RecordTraits<R>::primaryKey,
                                  encodeRecord(record), &insertPlanKey<R>);
}

// Decodes rows of one statement, moving their values out.
template <StoredRecord R>
std::vector<R> decodeRows(std::vector<Row>&& rows) {
    std::vector<R> records;
    if (rows.empty()) return records;
    records.reserve(rows.size());
    const auto indexes = columnIndexes<R>(rows.front().names());
    for (auto& row : rows) records.push_back(decodeRecord<R>(row.view(), indexes));
    return records;
}

// Steps the statement to its end, decoding each row as it comes.
template <StoredRecord R>
std::vector<R> decodeStatement(Statement& statement) {
    std::vector<R> records;
    const auto names = columnNames(statement);
    const auto indexes = columnIndexes<R>(names);
    std::vector<DatabaseValue> values(names.size());
    const RowView row{names, values};
    while (statement.step()) {
        for (std::size_t i = 0; i < values.size(); ++i) statement.readColumn(int(i), values[i]);
        decodeInto(records.emplace_back(), row, indexes);
    }
    return records;
}

template <StoredRecord R>
std::vector<R> fetchAllRecords(Connection& connection, const std::optional<OrderTerm>& order) {
    auto statement = selectAll(connection, tableOf<R>(), order);
    return decodeStatement<R>(statement);
}

template <StoredRecord R>
std::vector<R> fetchRecordsWhere(Connection& connection, std::string_view column,
                                 const DatabaseValue& value) {
    auto statement = selectWhere(connection, tableOf<R>(), column, value);
    return decodeStatement<R>(statement);
}

}  // namespace morlane
