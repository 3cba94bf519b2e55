#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace morlane {

// Dates of stored records. The database keeps them to the millisecond.
using Date = std::chrono::system_clock::time_point;

// "yyyy-MM-dd HH:mm:ss.SSS" in UTC, the form every date column holds.
std::string storedDateText(Date date);

// Reads the stored form; the fraction may be missing or shorter ("…:ss",
// "…:ss.S"), and a "T" may separate date and time, as other writers of the
// same files do. Anything else gives no date.
std::optional<Date> dateFromStoredText(std::string_view text);

// A date whole milliseconds after 1970, handy for records built in code.
inline Date dateFromMilliseconds(std::int64_t milliseconds) {
    return Date(
        std::chrono::duration_cast<Date::duration>(std::chrono::milliseconds(milliseconds)));
}

}  // namespace morlane
