#pragma once

#include <optional>
#include <string>

namespace morlane {

// The options of a batch save.
struct SaveDatabaseConfiguration {
    // Before saving, delete the rows whose `deleteColumnName` equals
    // `deleteColumnValue` (nothing when the value is absent).
    bool deleteColumn;
    // Before saving, delete every row; wins over `deleteColumn`.
    bool deleteAll;
    std::string deleteColumnName;
    std::optional<std::string> deleteColumnValue;
    // Save with foreign-key enforcement on (true) or off (false).
    bool checkForeignKeys;

    static const SaveDatabaseConfiguration standard;
    static const SaveDatabaseConfiguration uncheckedForeignKeys;
    static const SaveDatabaseConfiguration deleteAllFirst;

    bool operator==(const SaveDatabaseConfiguration&) const = default;
};

inline const SaveDatabaseConfiguration SaveDatabaseConfiguration::standard{false, false, "id",
                                                                           std::nullopt, true};
inline const SaveDatabaseConfiguration SaveDatabaseConfiguration::uncheckedForeignKeys{
    false, false, "id", std::nullopt, false};
inline const SaveDatabaseConfiguration SaveDatabaseConfiguration::deleteAllFirst{
    false, true, "id", std::nullopt, true};

}  // namespace morlane
