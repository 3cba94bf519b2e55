#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tokenizer/RankTable.h"

namespace morlane {

// Reads a rank file in the published plain form: one "<base64 bytes> <rank>"
// per line. The file must hash to `expectedSha256` (lower-case hex) before a
// line of it is believed: a truncated or swapped table would not fail, it
// would silently count wrong. Throws TokenizerError.
RankTable loadRankFile(const std::filesystem::path& path, std::string_view expectedSha256);

// Parses rank-file text that has already been checked.
RankTable parseRankFile(std::string_view text, const std::string& origin);

std::string sha256Hex(std::string_view bytes);

}  // namespace morlane
