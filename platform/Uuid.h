#pragma once

#include <string>

namespace morlane {

// A new random UUID in its 36-character text form, upper-case hexadecimal
// ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), as ids and multipart boundaries use.
std::string makeUuidString();

}  // namespace morlane
