#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace morlane {

// Internet date-time texts ("2024-05-01T10:20:30Z", "…30.123456+02:00"), the
// form the hosted backend writes times in; the offset may also be written
// "+0200" or "+02". Absent when the text is not one
// or names an impossible date; fractions past microseconds are dropped.
std::optional<std::chrono::system_clock::time_point> parseRfc3339(std::string_view text);

// UTC with milliseconds: "2024-05-01T10:20:30.123Z"; what is finer is
// dropped (rounded towards the past).
std::string formatIso8601Milliseconds(std::chrono::system_clock::time_point time);

// UTC with microseconds: "2024-05-01T10:20:30.000000Z".
std::string formatRfc3339(std::chrono::system_clock::time_point time);

}  // namespace morlane
