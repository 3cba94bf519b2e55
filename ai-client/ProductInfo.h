#pragma once

#include <string_view>

namespace morlane {

// How the application names itself to the built-in server.
inline constexpr std::string_view productName = "Morlane";
inline constexpr std::string_view productWebAddress = "https://www.veldarine.com/morlane";

}  // namespace morlane
