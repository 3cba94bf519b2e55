#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "store/StoredDate.h"
#include "store/Table.h"

namespace morlane {

// A field value of a cloud record: text, integer, floating-point number,
// Boolean or date. The cloud keeps each value with its type, so a record
// reads back exactly as it was written.
using CloudValue = std::variant<std::string, std::int64_t, double, bool, Date>;
using CloudFields = std::map<std::string, CloudValue>;

// What cloud sync uploads for one stored record: the record type is the
// table's name, the record name is "<table>_<id>". A deletion needs only
// the table and the record name.
struct CloudItem {
    Table table;
    std::string recordName;
    CloudFields fields;

    bool operator==(const CloudItem&) const = default;
};

// A record as it arrives from the cloud.
struct CloudRecord {
    std::string recordType;
    std::string recordName;
    CloudFields fields;

    bool operator==(const CloudRecord&) const = default;
};

inline std::string cloudRecordName(Table table, const std::string& id) {
    return std::string(tableName(table)) + "_" + id;
}

// The field when it holds a value of type T, else none.
template <class T>
const T* cloudField(const CloudFields& fields, const std::string& key) {
    auto found = fields.find(key);
    if (found == fields.end()) return nullptr;
    return std::get_if<T>(&found->second);
}

}  // namespace morlane
