#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "store/Table.h"

namespace morlane {

// A field value of a cloud record.
using CloudValue = std::variant<std::string, std::int64_t, double>;
using CloudFields = std::map<std::string, CloudValue>;

// What cloud sync uploads for one stored record: the record type is the
// table's name, the record name is "<table>_<id>".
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
};

inline std::string cloudRecordName(Table table, const std::string& id) {
    return std::string(tableName(table)) + "_" + id;
}

}  // namespace morlane
