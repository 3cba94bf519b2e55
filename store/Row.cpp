/*
 * Collects the rows of a statement and finds their values by column name. Both `find` methods rely
 * on `indexOfColumn`, so a name means the same column in a `Row` and in a `RowView`.
 */
#include "store/Row.h"

#include "store/Connection.h"
#include "store/RecordTraits.h"

namespace morlane {

// The pointer leads into this row's own values, so it must not be used after the row is gone or
// its values are replaced.
const DatabaseValue* Row::find(std::string_view column) const {
    const auto index = indexOfColumn(*names_, column);
    return index < 0 ? nullptr : &values_[std::size_t(index)];
}

const DatabaseValue* RowView::find(std::string_view column) const {
    const auto index = indexOfColumn(names, column);
    return index < 0 ? nullptr : &values[std::size_t(index)];
}

std::vector<std::string> columnNames(const Statement& statement) {
    std::vector<std::string> names;
    for (int i = 0; i < statement.columnCount(); ++i) names.push_back(statement.columnName(i));
    return names;
}

// An exact match anywhere wins over one that differs in case: in {"ID", "id"}, "id" gives 1, where
// a single case-blind pass would give 0.
std::ptrdiff_t indexOfColumn(const std::vector<std::string>& names, std::string_view column) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == column) return std::ptrdiff_t(i);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (sameIdentifier(names[i], column)) return std::ptrdiff_t(i);
    return -1;
}

std::vector<Row> fetchRows(Statement& statement) {
    std::vector<Row> rows;
    std::shared_ptr<std::vector<std::string>> names;
    while (statement.step()) {
        const int count = statement.columnCount();
        // Read once, at the first row, and then shared by the later ones.
        if (!names) names = std::make_shared<std::vector<std::string>>(columnNames(statement));
        std::vector<DatabaseValue> values;
        values.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) values.push_back(statement.column(i));
        rows.emplace_back(names, std::move(values));
    }
    return rows;
}

}  // namespace morlane
