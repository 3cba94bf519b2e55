#pragma once

#include <string_view>

namespace morlane {

// Writes one diagnostic line of the program's own to standard output. Lines
// from several threads never interleave.
void consoleLine(std::string_view text);

}  // namespace morlane
