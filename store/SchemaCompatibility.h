#pragma once

#include <optional>
#include <string>

#include "store/Connection.h"
#include "store/DatabaseMigrator.h"

namespace morlane {

// Whether this release can read and write a file whose schema a newer
// release has changed: every table and column this release uses must be
// there, and no column it does not know may need a value on insert (NOT
// NULL without a default). Nothing when it can; otherwise what stands in
// the way, in a phrase. The schema this release expects is built from its
// own migrations in memory, so the check follows the schema code as it is.
std::optional<std::string> schemaIncompatibility(Connection& file,
                                                 const DatabaseMigrator& migrations);

}  // namespace morlane
