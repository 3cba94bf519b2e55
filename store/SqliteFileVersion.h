#pragma once

#include <string_view>

namespace morlane {

// The two database files: the old schema and the one in use.
enum class SqliteFileVersion { v1, v3 };

// "gpt.sqlite" for v1, "gptv3.sqlite" for v3.
std::string_view databaseFileName(SqliteFileVersion version);

}  // namespace morlane
