#pragma once

#include <string>

namespace morlane {

// A colour or picture the application asks for by a fixed name is missing:
// the package is broken, and going on would show a wrong screen. Writes the
// message to standard error and stops the program.
[[noreturn]] void assetMissing(const std::string& message);

}  // namespace morlane
