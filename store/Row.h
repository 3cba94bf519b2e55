#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/DatabaseValue.h"
#include "store/Statement.h"

namespace morlane {

// The values of one row beside the names of its statement's columns.
struct RowView {
    const std::vector<std::string>& names;
    std::vector<DatabaseValue>& values;

    // The value of the named column (ASCII case ignored), or null.
    const DatabaseValue* find(std::string_view column) const;
};

// One fetched row: its values by column name. The names are shared by all
// rows of one statement.
class Row {
public:
    Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<DatabaseValue> values)
        : names_(std::move(names)), values_(std::move(values)) {}

    // The value of the named column (ASCII case ignored), or null when the
    // row has no such column.
    const DatabaseValue* find(std::string_view column) const;

    const std::vector<std::string>& names() const { return *names_; }
    const std::vector<DatabaseValue>& values() const { return values_; }
    std::vector<DatabaseValue>& values() { return values_; }
    RowView view() { return RowView{*names_, values_}; }

private:
    std::shared_ptr<const std::vector<std::string>> names_;
    std::vector<DatabaseValue> values_;
};

// The column names of a statement's rows.
std::vector<std::string> columnNames(const Statement& statement);

// Steps the statement to its end, collecting every row.
std::vector<Row> fetchRows(Statement& statement);

}  // namespace morlane
