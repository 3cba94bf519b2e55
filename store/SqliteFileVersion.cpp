/*
 * Picks the database file name: v1 has its own, any other value gets v3's.
 */
#include "store/SqliteFileVersion.h"

namespace morlane {

std::string_view databaseFileName(SqliteFileVersion version) {
    return version == SqliteFileVersion::v1 ? "gpt.sqlite" : "gptv3.sqlite";
}

}  // namespace morlane
