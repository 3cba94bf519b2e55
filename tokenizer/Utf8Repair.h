#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morlane {

// The offset of the first byte that does not belong to a well-formed UTF-8
// sequence, or text.size() when the whole text is well formed.
std::size_t firstInvalidUtf8(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD, one replacement
// per maximal ill-formed subpart, as a standard UTF-8 decoder does. Counting a
// broken text thus gives the count of the text a user would see on screen.
std::string repairUtf8(std::string_view text);

}  // namespace morlane
