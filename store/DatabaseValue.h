#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/Bytes.h"

namespace morlane {

// One column value as SQLite stores it: NULL, INTEGER, REAL, TEXT or BLOB.
using DatabaseValue = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;

inline bool isNull(const DatabaseValue& value) {
    return std::holds_alternative<std::monostate>(value);
}

}  // namespace morlane
