#include "store/Row.h"

#include "store/Connection.h"

namespace morlane {

const DatabaseValue* Row::find(std::string_view column) const {
    for (std::size_t i = 0; i < names_->size(); ++i)
        if (sameIdentifier((*names_)[i], column)) return &values_[i];
    return nullptr;
}

std::vector<Row> fetchRows(Statement& statement) {
    std::vector<Row> rows;
    std::shared_ptr<std::vector<std::string>> names;
    while (statement.step()) {
        const int count = statement.columnCount();
        if (!names) {
            names = std::make_shared<std::vector<std::string>>();
            for (int i = 0; i < count; ++i) names->push_back(statement.columnName(i));
        }
        std::vector<DatabaseValue> values;
        values.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) values.push_back(statement.column(i));
        rows.emplace_back(names, std::move(values));
    }
    return rows;
}

}  // namespace morlane
