#pragma once

#include <optional>
#include <string_view>

#include "store/Connection.h"
#include "store/SqliteFileVersion.h"
#include "store/Table.h"

namespace morlane {

// The CREATE TABLE statement of a table in the given file, or none when the
// file has no such table.
std::optional<std::string_view> tableDefinition(Table table, SqliteFileVersion version);

// Creates, in declaration order, the tables of the file that do not exist
// yet; an existing table is left as it is. Stops at the first failure.
void createTables(Connection& connection, SqliteFileVersion version);

}  // namespace morlane
